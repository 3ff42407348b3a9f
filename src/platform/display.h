// The display services: one 640x480 screen of palette indices and the drawing operations on it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ravonik {

class Platform;

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;

// Driver selection, fill patterns, fonts and put operations the game names.
constexpr int Detect = 0;
constexpr int SolidFill = 1;
constexpr int DefaultFont = 0;
constexpr int HorizDir = 0;
constexpr int NormalPut = 0;

// Error codes reported by GraphResult.
constexpr int grOk = 0;
constexpr int grNoInitGraph = -1;
constexpr int grNotDetected = -2;
constexpr int grInvalidDriver = -4;
constexpr int grInvalidMode = -10;

// An image buffer as GetImage fills it: a 4-byte header (width and height, 16-bit little-endian)
// followed by the pixels row by row. The game only holds and compares these pointers.
using Image = std::uint8_t*;

// A rectangle of the screen that drawing has touched, inclusive corners.
struct DirtyRect {
  int x1, y1, x2, y2;
};

// The driver image that is linked into the program and registered at start-up.
struct DriverImage {
  const std::uint8_t* bytes;
  std::size_t size;
};
DriverImage Svga256DriverImage();

class Display {
 public:
  explicit Display(Platform& platform);

  // Set-up and shutdown.
  int InstallUserDriver(std::string_view name, int (*detect)());
  int RegisterBGIdriver(DriverImage image);
  void InitGraph(int& driver, int& mode, std::string_view path);
  int GraphResult();
  std::string GraphErrorMsg(int code) const;
  void CloseGraph();

  // Drawing.
  void ClearDevice();
  void SetColor(int color);
  void SetFillStyle(int pattern, int color);
  void PutPixel(int x, int y, int color) {
    RequireInit();
    if (x < 0 || x >= kScreenWidth || y < 0 || y >= kScreenHeight) return;
    pixels_[y * kScreenWidth + x] = static_cast<std::uint8_t>(color);
    MarkDirty(x, y, x, y);
  }
  void Line(int x1, int y1, int x2, int y2);
  void Rectangle(int x1, int y1, int x2, int y2);
  void Bar(int x1, int y1, int x2, int y2);
  unsigned ImageSize(int x1, int y1, int x2, int y2);
  void GetImage(int x1, int y1, int x2, int y2, Image buffer);
  void PutImage(int x, int y, const std::uint8_t* buffer, int op);
  void SetTextStyle(int font, int direction, int size);
  void OutTextXY(int x, int y, std::string_view text);

  // For backends and tests: the pixels and what has changed since the last TakeDirty.
  std::uint8_t GetPixel(int x, int y) const { return pixels_[y * kScreenWidth + x]; }
  const std::uint8_t* Pixels() const { return pixels_.data(); }
  bool IsOpen() const { return initialized_; }
  int CurrentColor() const { return color_; }
  int FillColor() const { return fill_color_; }
  int FillPattern() const { return fill_pattern_; }
  std::vector<DirtyRect> TakeDirty();

 private:
  void RequireInit() {
    if (!initialized_) NotInitialized();
  }
  [[noreturn]] void NotInitialized();
  void Plot(int x, int y, std::uint8_t color) {
    if (x >= 0 && x < kScreenWidth && y >= 0 && y < kScreenHeight) pixels_[y * kScreenWidth + x] = color;
  }
  // Records that drawing touched the rectangle. Most drawing lands inside the rectangle recorded
  // last, which leaves the record as it is; that case is checked here, the rest in RecordDirty.
  void MarkDirty(int x1, int y1, int x2, int y2) {
    if (!dirty_.empty()) {
      const DirtyRect& last = dirty_.back();
      if (x1 >= last.x1 && x2 <= last.x2 && y1 >= last.y1 && y2 <= last.y2) return;
    }
    RecordDirty(x1, y1, x2, y2);
  }
  void RecordDirty(int x1, int y1, int x2, int y2);

  Platform& platform_;
  std::array<std::uint8_t, kScreenWidth * kScreenHeight> pixels_{};
  bool initialized_ = false;
  bool driver_installed_ = false;
  bool driver_registered_ = false;
  int (*detect_)() = nullptr;
  int result_ = grOk;
  int color_ = 15;
  int fill_pattern_ = SolidFill;
  int fill_color_ = 15;
  std::vector<DirtyRect> dirty_;
};

}  // namespace ravonik
