// Prints how bright the right half of an X window is, from 0 (black) to 1 (white): the mean of its
// pixels' red, green and blue. The end-to-end tests use it to see the title picture appear.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s WINDOW-ID\n", argv[0]);
    return 2;
  }
  ::Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "%s: cannot open the X display\n", argv[0]);
    return 1;
  }
  const auto window = static_cast<Window>(std::strtoul(argv[1], nullptr, 0));
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display, window, &attributes) || attributes.width < 2 || attributes.height < 1) {
    XCloseDisplay(display);
    return 1;
  }
  const int left = attributes.width / 2, width = attributes.width - left;
  XImage* image = XGetImage(display, window, left, 0, static_cast<unsigned>(width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (!image) {
    XCloseDisplay(display);
    return 1;
  }
  double sum = 0;
  for (int y = 0; y < attributes.height; ++y) {
    for (int x = 0; x < width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      const unsigned long r = (pixel & image->red_mask) * 255 / image->red_mask;
      const unsigned long g = (pixel & image->green_mask) * 255 / image->green_mask;
      const unsigned long b = (pixel & image->blue_mask) * 255 / image->blue_mask;
      sum += static_cast<double>(r + g + b) / (3 * 255);
    }
  }
  std::printf("%.4f\n", sum / (static_cast<double>(width) * attributes.height));
  XDestroyImage(image);
  XCloseDisplay(display);
  return 0;
}
