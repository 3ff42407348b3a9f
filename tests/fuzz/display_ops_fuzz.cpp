// Fuzzes the display and mouse operations with arbitrary 16-bit arguments, as the game's calls
// take them: nothing may crash, every operation changes only what it is allowed to, and the
// rectangles handed to the window for showing always cover every change.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_world.h"
#include "input/mouse.h"

namespace ravonik::fuzz {
namespace {

// Plays each input as a series of operations on one freshly opened display and checks their
// effects. Step picks an operation by one byte, runs it, compares the screen with before_, the
// copy taken after the preceding step, and then renews that copy. A second copy, shown_, is
// brought up to date only from the changed rectangles in Present, so a change that none of them
// covers shows up as a difference. The entry point stops at this many operations or at the end of
// the input, then presents once more.
constexpr int kMaxOps = 160;

bool OnScreen(int x, int y) {
  return x >= 0 && x < kScreenWidth && y >= 0 && y < kScreenHeight;
}

// A rectangle by inclusive corners, normalised, possibly reaching off the screen.
struct Box {
  int x1, y1, x2, y2;
  // Corners may come in either order: (9, 2, 4, 7) gives columns 4 to 9 and rows 2 to 7, edges
  // included.
  static Box Of(int ax, int ay, int bx, int by) {
    return {std::min(ax, bx), std::min(ay, by), std::max(ax, bx), std::max(ay, by)};
  }
  bool Holds(int x, int y) const { return x >= x1 && x <= x2 && y >= y1 && y <= y2; }
};

class DisplayRun {
 public:
  DisplayRun() : gfx_(w_.display()), mouse_(*w_.platform) {
    // The rectangles left from opening the display are dropped, because shown_ starts as a full
    // copy of the screen.
    gfx_.TakeDirty();
    Snapshot();
    shown_ = before_;
  }

  void Step(InputReader& in) {
    // Arguments missing at the end of the input read as zero, so an operation cut short still
    // runs.
    switch (in.Byte() % 12) {
      case 0: {
        const int x = in.Int16(), y = in.Int16(), c = in.Int16();
        gfx_.PutPixel(x, y, c);
        // CheckChanges visits only screen pixels, so for a point off the screen this demands that
        // nothing changes at all.
        CheckChanges([&](int px, int py) { return px == x && py == y; }, "PutPixel changed another pixel");
        // Only the low byte of the colour counts: -1 is stored as 255 and 0x1234 as 0x34.
        if (OnScreen(x, y)) FUZZ_CHECK(gfx_.GetPixel(x, y) == (c & 0xFF), "PutPixel did not set its pixel");
        break;
      }
      case 1: {
        const int x1 = in.Int16(), y1 = in.Int16(), x2 = in.Int16(), y2 = in.Int16();
        gfx_.Line(x1, y1, x2, y2);
        const Box box = Box::Of(x1, y1, x2, y2);
        CheckChanges([&](int x, int y) { return box.Holds(x, y); }, "Line drew outside its box");
        CheckColour(x1, y1, gfx_.CurrentColor(), "Line missed its first end");
        CheckColour(x2, y2, gfx_.CurrentColor(), "Line missed its last end");
        // A level or upright line fills its whole box, so each pixel of it on the screen can be
        // demanded. For a slanted line only the ends, the box and the colour are checked.
        if (x1 == x2 || y1 == y2)
          for (int y = std::max(box.y1, 0); y <= std::min(box.y2, kScreenHeight - 1); ++y)
            for (int x = std::max(box.x1, 0); x <= std::min(box.x2, kScreenWidth - 1); ++x)
              CheckColour(x, y, gfx_.CurrentColor(), "a straight Line left a gap");
        CheckChangedColour(gfx_.CurrentColor(), "Line drew in another colour");
        break;
      }
      case 2: {
        const int x1 = in.Int16(), y1 = in.Int16(), x2 = in.Int16(), y2 = in.Int16();
        gfx_.Rectangle(x1, y1, x2, y2);
        const Box box = Box::Of(x1, y1, x2, y2);
        CheckChanges(
            [&](int x, int y) {
              return box.Holds(x, y) && (x == box.x1 || x == box.x2 || y == box.y1 || y == box.y2);
            },
            "Rectangle drew inside or outside its outline");
        for (int x : {box.x1, box.x2})
          for (int y : {box.y1, box.y2}) CheckColour(x, y, gfx_.CurrentColor(), "Rectangle missed a corner");
        CheckChangedColour(gfx_.CurrentColor(), "Rectangle drew in another colour");
        break;
      }
      case 3: {
        const int x1 = in.Int16(), y1 = in.Int16(), x2 = in.Int16(), y2 = in.Int16();
        // Bar paints with the fill colour, so the current colour is kept here to show that it
        // survives the call.
        const int colour = gfx_.CurrentColor();
        gfx_.Bar(x1, y1, x2, y2);
        const Box box = Box::Of(x1, y1, x2, y2);
        CheckChanges([&](int x, int y) { return box.Holds(x, y); }, "Bar filled outside its corners");
        // The loops are cut to the screen: rows -5 to 3 are checked as 0 to 3, and a box wholly
        // outside gives no passes.
        for (int y = std::max(box.y1, 0); y <= std::min(box.y2, kScreenHeight - 1); ++y)
          for (int x = std::max(box.x1, 0); x <= std::min(box.x2, kScreenWidth - 1); ++x)
            CheckColour(x, y, gfx_.FillColor(), "Bar left a pixel unfilled");
        FUZZ_CHECK(gfx_.CurrentColor() == colour, "Bar changed the current colour");
        break;
      }
      case 4: {
        const int fill = gfx_.FillColor();
        gfx_.SetColor(in.Int16());
        FUZZ_CHECK(gfx_.FillColor() == fill, "SetColor changed the fill colour");
        break;
      }
      case 5: {
        const int colour = gfx_.CurrentColor();
        gfx_.SetFillStyle(SolidFill, in.Int16());
        FUZZ_CHECK(gfx_.CurrentColor() == colour, "SetFillStyle changed the current colour");
        break;
      }
      case 6:
        ImageRoundTrip(in);
        break;
      case 7: {
        const int x = in.Int16(), y = in.Int16();
        const Bytes bytes = in.Take(in.Byte() % 24);
        const std::string text(bytes.begin(), bytes.end());
        gfx_.OutTextXY(x, y, text);
        // Each character has a cell of 8 by 8 pixels, so three characters at x = 10 may touch
        // columns 10 to 33. The box is built without Box::Of on purpose: an empty text gives a
        // right edge of x - 1, which holds no pixel, while swapping the corners would allow two
        // columns.
        const Box cells{x, y, x + 8 * static_cast<int>(text.size()) - 1, y + 7};
        CheckChanges([&](int px, int py) { return cells.Holds(px, py); }, "OutTextXY drew outside its cells");
        CheckChangedColour(gfx_.CurrentColor(), "OutTextXY drew in another colour");
        break;
      }
      case 8: {
        gfx_.ClearDevice();
        const std::uint8_t* p = gfx_.Pixels();
        FUZZ_CHECK(std::all_of(p, p + kScreenWidth * kScreenHeight, [](std::uint8_t v) { return v == 0; }),
                   "ClearDevice left a pixel");
        break;
      }
      case 9: {
        const int x1 = in.Int16(), y1 = in.Int16(), x2 = in.Int16(), y2 = in.Int16();
        // The sides reach 65536, so the product needs 64 bits. The expected size is then cut to
        // unsigned: with 32 bits, 65536 by 65536 gives 4.
        const long long w = std::abs(x2 - x1) + 1LL, h = std::abs(y2 - y1) + 1LL;
        FUZZ_CHECK(gfx_.ImageSize(x1, y1, x2, y2) == static_cast<unsigned>(4 + w * h),
                   "ImageSize is not 4 + w * h");
        break;
      }
      case 10:
        Mouse(in);
        break;
      case 11:
        Present();
        break;
    }
    Snapshot();
  }

  // What a window does at a wait: take the changed rectangles and copy them to what it shows.
  // Every change since the last time must be among them.
  void Present() {
    for (const DirtyRect& r : gfx_.TakeDirty()) {
      // The bounds must be checked before the copy, as the corners index both pixel buffers
      // directly.
      FUZZ_CHECK(r.x1 >= 0 && r.y1 >= 0 && r.x1 <= r.x2 && r.y1 <= r.y2 && r.x2 < kScreenWidth &&
                     r.y2 < kScreenHeight,
                 "a changed rectangle reaches off the screen");
      for (int y = r.y1; y <= r.y2; ++y)
        std::memcpy(&shown_[y * kScreenWidth + r.x1], gfx_.Pixels() + y * kScreenWidth + r.x1,
                    static_cast<std::size_t>(r.x2 - r.x1 + 1));
    }
    // Steps between two presents add up, so this covers all of them at once, over the whole
    // screen.
    FUZZ_CHECK(std::memcmp(shown_.data(), gfx_.Pixels(), shown_.size()) == 0,
               "a change lies outside every changed rectangle");
  }

 private:
  void ImageRoundTrip(InputReader& in) {
    // A rectangle on the screen, as the game only captures those, then a put anywhere.
    const int x1 = in.Byte() * 5 % kScreenWidth, y1 = in.Byte() * 3 % kScreenHeight;
    // Each side is 1 to 64 pixels long, cut at the right and bottom edges of the screen.
    const int x2 = std::min(x1 + in.Byte() % 64, kScreenWidth - 1),
              y2 = std::min(y1 + in.Byte() % 64, kScreenHeight - 1);
    const int px = in.Int16(), py = in.Int16();
    const bool swapped = in.Byte() & 1;
    Bytes image(gfx_.ImageSize(x1, y1, x2, y2));
    // Swapped corners must give the same image, so the check below does not depend on the order.
    if (swapped)
      gfx_.GetImage(x2, y2, x1, y1, image.data());
    else
      gfx_.GetImage(x1, y1, x2, y2, image.data());
    const int w = x2 - x1 + 1, h = y2 - y1 + 1;
    // Pixels follow a four-byte header row by row: in an image 10 wide, x = 2, y = 1 is at 4 + 10
    // + 2 = 16.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        FUZZ_CHECK(image[4 + y * w + x] == gfx_.GetPixel(x1 + x, y1 + y), "GetImage did not copy a pixel");
    gfx_.PutImage(px, py, image.data(), NormalPut);
    // An image that would pass the left, top or right edge is expected not to be drawn at all,
    // while one passing the bottom loses only its lower rows. With w = 10, px = kScreenWidth - 10
    // still fits and one more is refused.
    const bool refused = px < 0 || py < 0 || px + w - 1 > kScreenWidth - 1;
    CheckChanges(
        [&](int x, int y) {
          return !refused && Box{px, py, px + w - 1, py + h - 1}.Holds(x, y);
        },
        "PutImage drew where it must not");
    if (refused) return;
    // The comparison is with the buffer, not the captured area, which the put may have
    // overwritten.
    for (int y = 0; y < h && py + y < kScreenHeight; ++y)
      for (int x = 0; x < w; ++x)
        FUZZ_CHECK(gfx_.GetPixel(px + x, py + y) == image[4 + y * w + x], "PutImage did not copy a pixel");
  }

  void Mouse(InputReader& in) {
    MouseSample sample{static_cast<std::uint16_t>(in.Int16()), static_cast<std::uint16_t>(in.Int16()),
                       static_cast<std::uint16_t>(in.Int16())};
    const std::uint8_t reads = in.Byte() % 4 + 1;
    // One read comes before the position is set and `reads` after it, hence the extra one.
    w_.backend.mouse().Push(sample, reads + 1);
    FUZZ_CHECK(mouse_.MouseRead().Buttons == (sample.buttons & 0xFF),
               "the buttons are not the word's low byte");
    const auto sx = static_cast<std::uint16_t>(in.Int16()), sy = static_cast<std::uint16_t>(in.Int16());
    mouse_.MouseSetPosition(sx, sy);
    for (int k = 0; k < reads; ++k) {
      const MouseState m = mouse_.MouseRead();
      // The sample stays the same over these reads, so nothing but the set position may come back.
      FUZZ_CHECK(m.X == sx && m.Y == sy, "a set position was not read back while the mouse stood still");
      for (std::uint8_t n = 0; n < 8; ++n)
        FUZZ_CHECK(BitTest(m.Buttons, n) == ((m.Buttons >> n) & 1), "BitTest differs from the button's bit");
    }
    if (in.Byte() & 1) mouse_.MouseReset();
  }

  // Every pixel changed by the last operation satisfies `allowed`.
  template <typename Allowed>
  void CheckChanges(Allowed allowed, const char* what) {
    // Compares with before_, which must still hold the screen from before the operation. Equal
    // rows are skipped whole, so `allowed` is asked only about pixels that differ.
    const std::uint8_t* now = gfx_.Pixels();
    for (int y = 0; y < kScreenHeight; ++y) {
      if (std::memcmp(&before_[y * kScreenWidth], now + y * kScreenWidth, kScreenWidth) == 0) continue;
      for (int x = 0; x < kScreenWidth; ++x)
        if (before_[y * kScreenWidth + x] != now[y * kScreenWidth + x]) FUZZ_CHECK(allowed(x, y), what);
    }
  }
  // A pixel that already had the colour does not count as changed, so this finds wrong colours but
  // not gaps.
  void CheckChangedColour(int colour, const char* what) {
    CheckChanges([&](int x, int y) { return gfx_.GetPixel(x, y) == colour; }, what);
  }
  // Points off the screen pass unchecked, so callers can hand over raw arguments.
  void CheckColour(int x, int y, int colour, const char* what) {
    if (OnScreen(x, y)) FUZZ_CHECK(gfx_.GetPixel(x, y) == colour, what);
  }
  void Snapshot() { before_.assign(gfx_.Pixels(), gfx_.Pixels() + kScreenWidth * kScreenHeight); }

  // Must stay the first member: gfx_ and mouse_ are made from it, and members are set up in order
  // of declaration.
  World w_;
  Display& gfx_;
  MouseDriver mouse_;
  Bytes before_, shown_;
};

}  // namespace
}  // namespace ravonik::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ravonik::fuzz::InputReader in(data, size);
  ravonik::fuzz::DisplayRun run;
  // An empty input takes no step and goes straight to the last Present.
  for (int op = 0; op < ravonik::fuzz::kMaxOps && !in.Empty(); ++op) run.Step(in);
  run.Present();
  return 0;
}
