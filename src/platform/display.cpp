// The drawing operations on the in-memory screen, with clipping and a record of what changed.
#include "platform/display.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/font.h"
#include "platform/platform.h"
#include "platform/program_end.h"

namespace ravonik {
namespace {

// Our driver image: a signature, the name it registers under, and its one mode.
constexpr char kDriverMagic[] = "RVNK-DRV";
constexpr std::uint8_t kSvga256Image[] = {'R', 'V', 'N', 'K', '-', 'D', 'R',  'V', 'S',  'V', 'G',
                                          'A', '2', '5', '6', 0,   2,   0x80, 2,   0xE0, 1};
constexpr int kUserDriverNumber = 10;
constexpr int kSvgaMode = 2;
constexpr std::size_t kMaxDirtyRects = 64;

// Copies `rows` rows of a packed image `Width` pixels wide to the screen. With the width known at
// compile time each row becomes a few register moves instead of a library call.
template <int Width>
void CopyRows(std::uint8_t* to, const std::uint8_t* from, int rows) {
  for (int r = 0; r < rows; ++r, to += kScreenWidth, from += Width) std::memcpy(to, from, Width);
}

void CopyRows(std::uint8_t* to, const std::uint8_t* from, int width, int rows) {
  const auto bytes = static_cast<std::size_t>(width);
  for (int r = 0; r < rows; ++r, to += kScreenWidth, from += width) std::memcpy(to, from, bytes);
}

// Fills `rows` rows of `Width` pixels of the screen with one colour, as fixed-size stores.
template <int Width>
void FillRows(std::uint8_t* to, std::uint8_t colour, int rows) {
  for (int r = 0; r < rows; ++r, to += kScreenWidth) std::memset(to, colour, Width);
}

void FillRows(std::uint8_t* to, std::uint8_t colour, int width, int rows) {
  const auto bytes = static_cast<std::size_t>(width);
  for (int r = 0; r < rows; ++r, to += kScreenWidth) std::memset(to, colour, bytes);
}

// For every glyph row, its eight pixels as byte masks, leftmost first: 0xFF where bit 7 - i of the
// row is set. A whole glyph row is then drawn with one masked 8-byte write.
constexpr auto kGlyphRowMasks = [] {
  std::array<std::array<std::uint8_t, 8>, 256> masks{};
  for (int bits = 0; bits < 256; ++bits)
    for (int i = 0; i < 8; ++i) masks[bits][i] = (bits & (0x80 >> i)) ? 0xFF : 0;
  return masks;
}();

// Draws the set pixels of an 8x8 glyph in `colour` into a cell that lies wholly on the screen.
void DrawGlyphCell(std::uint8_t* cell, const std::array<std::uint8_t, 8>& glyph, std::uint8_t colour) {
  const std::uint64_t fill = 0x0101010101010101u * colour;
  for (int r = 0; r < 8; ++r, cell += kScreenWidth) {
    std::uint64_t mask, row;
    std::memcpy(&mask, kGlyphRowMasks[glyph[r]].data(), sizeof mask);
    std::memcpy(&row, cell, sizeof row);
    row = (row & ~mask) | (fill & mask);
    std::memcpy(cell, &row, sizeof row);
  }
}

}  // namespace

DriverImage Svga256DriverImage() {
  return {kSvga256Image, sizeof kSvga256Image};
}

Display::Display(Platform& platform) : platform_(platform) {
  dirty_.reserve(kMaxDirtyRects);
}

int Display::InstallUserDriver(std::string_view name, int (*detect)()) {
  if (name != "SVGA256") {
    result_ = grInvalidDriver;
    return grInvalidDriver;
  }
  driver_installed_ = true;
  detect_ = detect;
  return kUserDriverNumber;
}

int Display::RegisterBGIdriver(DriverImage image) {
  // The image must carry the signature, the name of an installed driver, and a 640x480 mode 2.
  const std::size_t magic = sizeof kDriverMagic - 1;
  const bool valid = image.bytes && image.size == sizeof kSvga256Image &&
                     std::memcmp(image.bytes, kDriverMagic, magic) == 0 &&
                     std::memcmp(image.bytes + magic, "SVGA256", 8) == 0 &&
                     std::memcmp(image.bytes + magic + 8, kSvga256Image + magic + 8, 5) == 0;
  if (!valid || !driver_installed_) {
    result_ = grInvalidDriver;
    return grInvalidDriver;
  }
  driver_registered_ = true;
  return kUserDriverNumber;
}

void Display::InitGraph(int& driver, int& mode, std::string_view) {
  if (driver != Detect || !driver_registered_ || !detect_) {
    result_ = grNotDetected;
    driver = grNotDetected;
    return;
  }
  const int detected = detect_();
  if (detected != kSvgaMode) {
    result_ = grInvalidMode;
    driver = grInvalidMode;
    return;
  }
  driver = kUserDriverNumber;
  mode = detected;
  const DisplayOpenResult opened = platform_.backend().OpenDisplay();
  if (!opened.ok) {
    platform_.WriteStdout("Mode not supported on this card.\r\n");
    if (!opened.reason.empty()) platform_.backend().WriteDiagnostic(opened.reason + "\n");
    EndProgram(1);
  }
  pixels_.fill(0);
  initialized_ = true;
  color_ = 15;
  fill_pattern_ = SolidFill;
  fill_color_ = 15;
  dirty_.clear();
  MarkDirty(0, 0, kScreenWidth - 1, kScreenHeight - 1);
  result_ = grOk;
}

int Display::GraphResult() {
  const int r = result_;
  result_ = grOk;
  return r;
}

std::string Display::GraphErrorMsg(int code) const {
  switch (code) {
    case grOk:
      return "No error";
    case grNoInitGraph:
      return "Graphics not initialized";
    case grNotDetected:
      return "Graphics hardware not detected";
    case grInvalidDriver:
      return "Invalid display driver image";
    case grInvalidMode:
      return "Invalid graphics mode for the driver";
    default:
      return "Display error " + std::to_string(code);
  }
}

void Display::CloseGraph() {
  if (!initialized_) return;
  initialized_ = false;
  platform_.backend().CloseDisplay();
}

void Display::NotInitialized() {
  platform_.WriteConsole("BGI Error: Graphics not initialized (use InitGraph)\r\n");
  EndProgram(1);
}

void Display::RecordDirty(int x1, int y1, int x2, int y2) {
  x1 = std::max(x1, 0);
  y1 = std::max(y1, 0);
  x2 = std::min(x2, kScreenWidth - 1);
  y2 = std::min(y2, kScreenHeight - 1);
  if (x1 > x2 || y1 > y2) return;
  if (!dirty_.empty()) {
    DirtyRect& last = dirty_.back();
    if (x1 >= last.x1 && x2 <= last.x2 && y1 >= last.y1 && y2 <= last.y2) return;
    // Runs of pixels along a row grow the previous rectangle instead of adding one each.
    if (y1 == last.y1 && y2 == last.y2 && x1 <= last.x2 + 1 && x2 >= last.x1 - 1) {
      last.x1 = std::min(last.x1, x1);
      last.x2 = std::max(last.x2, x2);
      return;
    }
  }
  if (dirty_.size() >= kMaxDirtyRects) {
    DirtyRect all{x1, y1, x2, y2};
    for (const DirtyRect& r : dirty_) {
      all.x1 = std::min(all.x1, r.x1);
      all.y1 = std::min(all.y1, r.y1);
      all.x2 = std::max(all.x2, r.x2);
      all.y2 = std::max(all.y2, r.y2);
    }
    dirty_.assign(1, all);
    return;
  }
  dirty_.push_back({x1, y1, x2, y2});
}

std::vector<DirtyRect> Display::TakeDirty() {
  // A copy, so the record keeps its storage and drawing the next frame allocates nothing.
  std::vector<DirtyRect> out(dirty_.begin(), dirty_.end());
  dirty_.clear();
  return out;
}

void Display::ClearDevice() {
  RequireInit();
  pixels_.fill(0);
  MarkDirty(0, 0, kScreenWidth - 1, kScreenHeight - 1);
}

void Display::SetColor(int color) {
  RequireInit();
  color_ = color & 0xFF;
}

void Display::SetFillStyle(int pattern, int color) {
  RequireInit();
  fill_pattern_ = pattern;
  fill_color_ = color & 0xFF;
}

void Display::Line(int x1, int y1, int x2, int y2) {
  RequireInit();
  const auto c = static_cast<std::uint8_t>(color_);
  if (y1 == y2) {
    if (y1 < 0 || y1 >= kScreenHeight) return;
    const int a = std::max(std::min(x1, x2), 0), b = std::min(std::max(x1, x2), kScreenWidth - 1);
    if (a > b) return;
    std::memset(&pixels_[y1 * kScreenWidth + a], c, static_cast<std::size_t>(b - a + 1));
    MarkDirty(a, y1, b, y1);
    return;
  }
  // Bresenham over the whole line, plotting only what lies on the screen; both ends are drawn.
  const int dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1);
  const int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
  int err = dx + dy, x = x1, y = y1;
  for (;;) {
    Plot(x, y, c);
    if (x == x2 && y == y2) break;
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
  MarkDirty(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2));
}

void Display::Rectangle(int x1, int y1, int x2, int y2) {
  Line(x1, y1, x2, y1);
  Line(x2, y1, x2, y2);
  Line(x2, y2, x1, y2);
  Line(x1, y2, x1, y1);
}

void Display::Bar(int x1, int y1, int x2, int y2) {
  RequireInit();
  const int left = std::max(std::min(x1, x2), 0), right = std::min(std::max(x1, x2), kScreenWidth - 1);
  const int top = std::max(std::min(y1, y2), 0), bottom = std::min(std::max(y1, y2), kScreenHeight - 1);
  if (left > right || top > bottom) return;
  const std::uint8_t c = fill_pattern_ == 0 ? 0 : static_cast<std::uint8_t>(fill_color_);
  std::uint8_t* out = &pixels_[top * kScreenWidth + left];
  const int width = right - left + 1, rows = bottom - top + 1;
  // Every race frame erases 37-wide strips above its objects and 35-wide bars beside the player.
  switch (width) {
    case 35:
      FillRows<35>(out, c, rows);
      break;
    case 37:
      FillRows<37>(out, c, rows);
      break;
    default:
      FillRows(out, c, width, rows);
      break;
  }
  MarkDirty(left, top, right, bottom);
}

unsigned Display::ImageSize(int x1, int y1, int x2, int y2) {
  RequireInit();
  const unsigned w = static_cast<unsigned>(std::abs(x2 - x1) + 1);
  const unsigned h = static_cast<unsigned>(std::abs(y2 - y1) + 1);
  return 4 + w * h;
}

void Display::GetImage(int x1, int y1, int x2, int y2, Image buffer) {
  RequireInit();
  const int left = std::min(x1, x2), top = std::min(y1, y2);
  const int w = std::abs(x2 - x1) + 1, h = std::abs(y2 - y1) + 1;
  buffer[0] = static_cast<std::uint8_t>(w & 0xFF);
  buffer[1] = static_cast<std::uint8_t>(w >> 8);
  buffer[2] = static_cast<std::uint8_t>(h & 0xFF);
  buffer[3] = static_cast<std::uint8_t>(h >> 8);
  std::uint8_t* out = buffer + 4;
  for (int y = top; y < top + h; ++y)
    for (int x = left; x < left + w; ++x)
      *out++ =
          (x >= 0 && x < kScreenWidth && y >= 0 && y < kScreenHeight) ? pixels_[y * kScreenWidth + x] : 0;
}

void Display::PutImage(int x, int y, const std::uint8_t* buffer, int) {
  RequireInit();
  const int w = buffer[0] | (buffer[1] << 8);
  const int h = buffer[2] | (buffer[3] << 8);
  if (x < 0 || y < 0 || x + w - 1 > kScreenWidth - 1) return;
  const int rows = std::min(h, kScreenHeight - y);
  if (rows <= 0) return;
  const std::uint8_t* in = buffer + 4;
  std::uint8_t* out = &pixels_[y * kScreenWidth + x];
  // Every race frame puts two 4-wide road edges and several 35-wide sprites.
  switch (w) {
    case 4:
      CopyRows<4>(out, in, rows);
      break;
    case 35:
      CopyRows<35>(out, in, rows);
      break;
    default:
      CopyRows(out, in, w, rows);
      break;
  }
  MarkDirty(x, y, x + w - 1, y + rows - 1);
}

void Display::SetTextStyle(int, int, int) {
  RequireInit();
}

void Display::OutTextXY(int x, int y, std::string_view text) {
  RequireInit();
  const auto c = static_cast<std::uint8_t>(color_);
  int cx = x;
  for (unsigned char ch : text) {
    const auto glyph = FontGlyph(ch);
    if (cx >= 0 && cx + 7 < kScreenWidth && y >= 0 && y + 7 < kScreenHeight) {
      DrawGlyphCell(&pixels_[y * kScreenWidth + cx], glyph, c);
    } else {
      for (int r = 0; r < 8; ++r)
        for (int col = 0; col < 8; ++col)
          if (glyph[r] & (0x80 >> col)) Plot(cx + col, y + r, c);
    }
    cx += 8;
  }
  if (!text.empty()) MarkDirty(x, y, cx - 1, y + 7);
}

}  // namespace ravonik
