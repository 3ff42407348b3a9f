// Reads what an X window shows, for the window tests:
//   window_picture geometry WINDOW          prints the window's place on the screen and its size:
//                                           X Y WIDTH HEIGHT
//   window_picture compare WINDOW FILE S X Y
//                                           checks that WINDOW ("root" for the whole screen)
//                                           shows FILE's picture at S times its size with its
//                                           top left corner at X,Y, every pixel an S x S block,
//                                           and black everywhere else
//   window_picture find WINDOW FILE S       prints where in WINDOW FILE's picture is shown
//                                           exactly at S times its size: X Y of its top left
//                                           corner; for a window among others on a desktop, as
//                                           a nested compositor's output shows it
// FILE holds a 640x480 picture as red, green and blue bytes, row by row, as the title screen tool
// writes the title screen the in-memory backend draws.
// Exit status 0 when it holds, 1 when not, 2 for a bad command line.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 640, kHeight = 480;

// A window's pixels as 0xRRGGBB words, row by row.
struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;
};

bool Grab(::Display* display, Window window, Picture& picture) {
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display, window, &attributes) || attributes.width < 1 || attributes.height < 1)
    return false;
  XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (!image) return false;
  picture.width = attributes.width;
  picture.height = attributes.height;
  picture.pixels.resize(static_cast<std::size_t>(picture.width) * picture.height);
  const auto channel = [](unsigned long pixel, unsigned long mask) {
    return static_cast<std::uint32_t>((pixel & mask) * 255 / mask);
  };
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      picture.pixels[static_cast<std::size_t>(y) * picture.width + x] =
          channel(pixel, image->red_mask) << 16 | channel(pixel, image->green_mask) << 8 |
          channel(pixel, image->blue_mask);
    }
  }
  XDestroyImage(image);
  return true;
}

// Counts the pixels that differ from the expected ones, and describes the first.
long Compare(const Picture& shown, const std::vector<std::uint32_t>& expected, int scale, int left, int top,
             std::string& first) {
  long wrong = 0;
  for (int y = 0; y < shown.height; ++y) {
    for (int x = 0; x < shown.width; ++x) {
      const int column = x - left, row = y - top;
      const bool on_picture = column >= 0 && row >= 0 && column < kWidth * scale && row < kHeight * scale;
      const std::uint32_t want =
          on_picture ? expected[static_cast<std::size_t>(row / scale) * kWidth + column / scale] : 0;
      const std::uint32_t got = shown.pixels[static_cast<std::size_t>(y) * shown.width + x];
      if (got == want) continue;
      if (wrong++ == 0) {
        char text[128];
        std::snprintf(text, sizeof text, "at %d,%d: %06X, expected %06X%s", x, y, got, want,
                      on_picture ? "" : " (black around the picture)");
        first = text;
      }
    }
  }
  return wrong;
}

// True when the picture is shown exactly at S times its size with its top left corner at X,Y;
// whatever lies around it does not count.
bool ShownAt(const Picture& shown, const std::vector<std::uint32_t>& expected, int scale, int left, int top) {
  if (left + kWidth * scale > shown.width || top + kHeight * scale > shown.height) return false;
  for (int y = 0; y < kHeight * scale; ++y) {
    const std::uint32_t* row = &shown.pixels[static_cast<std::size_t>(top + y) * shown.width + left];
    const std::uint32_t* want = &expected[static_cast<std::size_t>(y / scale) * kWidth];
    for (int x = 0; x < kWidth * scale; ++x)
      if (row[x] != want[x / scale]) return false;
  }
  return true;
}

// Where the picture is shown exactly, the first place row by row; false when nowhere.
bool Find(const Picture& shown, const std::vector<std::uint32_t>& expected, int scale, int& left, int& top) {
  for (top = 0; top + kHeight * scale <= shown.height; ++top)
    for (left = 0; left + kWidth * scale <= shown.width; ++left)
      if (ShownAt(shown, expected, scale, left, top)) return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc >= 3 ? argv[1] : "";
  if (!((command == "geometry" && argc == 3) || (command == "compare" && argc == 7) ||
        (command == "find" && argc == 5))) {
    std::fprintf(stderr, "usage: %s geometry WINDOW | compare WINDOW FILE S X Y | find WINDOW FILE S\n",
                 argv[0]);
    return 2;
  }
  ::Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "%s: cannot open the X display\n", argv[0]);
    return 1;
  }
  const Window window = std::strcmp(argv[2], "root") == 0
                            ? DefaultRootWindow(display)
                            : static_cast<Window>(std::strtoul(argv[2], nullptr, 0));
  int status = 1;
  if (command == "geometry") {
    XWindowAttributes attributes{};
    int x = 0, y = 0;
    Window child = 0;
    if (XGetWindowAttributes(display, window, &attributes) &&
        XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child)) {
      std::printf("%d %d %d %d\n", x, y, attributes.width, attributes.height);
      status = 0;
    }
  } else if (Picture picture; !Grab(display, window, picture)) {
    std::fprintf(stderr, "%s: cannot read window %s\n", argv[0], argv[2]);
  } else {
    std::ifstream in(argv[3], std::ios::binary);
    std::vector<unsigned char> rgb(std::size_t{kWidth} * kHeight * 3);
    in.read(reinterpret_cast<char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
    const bool whole = in && in.peek() == std::ifstream::traits_type::eof();
    std::vector<std::uint32_t> expected(std::size_t{kWidth} * kHeight);
    for (std::size_t i = 0; i < expected.size(); ++i)
      expected[i] = std::uint32_t{rgb[3 * i]} << 16 | std::uint32_t{rgb[3 * i + 1]} << 8 | rgb[3 * i + 2];
    std::string first;
    const int scale = std::atoi(argv[4]);
    int left = 0, top = 0;
    if (!whole) {
      std::fprintf(stderr, "%s: %s is not a 640x480 RGB picture\n", argv[0], argv[3]);
    } else if (scale < 1) {
      std::fprintf(stderr, "%s: the scale %s is not a whole number from 1 up\n", argv[0], argv[4]);
    } else if (command == "find") {
      if (Find(picture, expected, scale, left, top)) {
        std::printf("%d %d\n", left, top);
        status = 0;
      } else {
        std::printf("the picture is nowhere in the %dx%d pixels at %d times its size\n", picture.width,
                    picture.height, scale);
      }
    } else if (const long wrong =
                   Compare(picture, expected, scale, std::atoi(argv[5]), std::atoi(argv[6]), first)) {
      std::printf("%ld of %dx%d pixels differ, first %s\n", wrong, picture.width, picture.height,
                  first.c_str());
    } else {
      status = 0;
    }
  }
  XCloseDisplay(display);
  return status;
}
