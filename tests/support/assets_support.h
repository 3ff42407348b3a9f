// Helpers for the asset tests: a file system that counts and fails operations, a set-up display,
// image pixels and the run-time error report.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/files.h"
#include "platform/headless/headless_backend.h"
#include "platform/platform.h"
#include "support/fixtures.h"

namespace ravonik::testing {

// Real files in one folder, with every open, read and close recorded; one chosen read or close
// can be made to fail with a DOS code, and reads can be made to deliver fewer bytes than asked.
class ScriptedFileSystem : public FileSystem {
 public:
  explicit ScriptedFileSystem(const std::string& directory) : real_(directory) {}

  int Open(const std::string& name) override;
  long Read(int handle, std::uint8_t* buffer, std::size_t size) override;
  int Close(int handle) override;

  // The nth read or close of the run (counted from 1) fails with `code`.
  void FailRead(int nth, int code) { fail_read_ = {nth, code}; }
  void FailClose(int nth, int code) { fail_close_ = {nth, code}; }
  // Every read delivers at most this many bytes.
  void LimitReads(std::size_t most) { read_limit_ = most; }

  const std::vector<std::string>& opened() const { return opened_; }
  // The size and the buffer address of every read asked for.
  const std::vector<std::size_t>& read_sizes() const { return read_sizes_; }
  const std::vector<const std::uint8_t*>& read_buffers() const { return read_buffers_; }
  int reads() const { return static_cast<int>(read_sizes_.size()); }
  int closes() const { return closes_; }
  int open_now() const { return open_now_; }
  int most_open() const { return most_open_; }

 private:
  struct Failure {
    int nth = 0, code = 0;
  };
  DirectoryFileSystem real_;
  Failure fail_read_, fail_close_;
  std::size_t read_limit_ = SIZE_MAX;
  std::vector<std::string> opened_;
  std::vector<std::size_t> read_sizes_;
  std::vector<const std::uint8_t*> read_buffers_;
  int closes_ = 0, open_now_ = 0, most_open_ = 0;
};

// Installs and registers the program's display driver and switches to 640x480, as start-up does.
void SetUpDisplay(Platform& platform);

// A headless platform over a temporary folder read through a ScriptedFileSystem.
struct AssetWorld {
  // The files are read from `folder` inside the temporary folder (the temporary folder itself
  // when empty), which need not exist.
  explicit AssetWorld(PlatformOptions options = {.seed = 1}, bool standard_data = true,
                      bool open_display = true, const std::string& folder = "");

  TempDir dir;
  ScriptedFileSystem files;
  HeadlessBackend backend;
  std::unique_ptr<Platform> platform;

  Display& display() { return platform->display(); }
  std::uint8_t Pixel(int x, int y) { return display().GetPixel(x, y); }
};

// An image buffer's size and its pixel (x, y), both counted from 0 at the top-left corner.
int ImageWidth(Image image);
int ImageHeight(Image image);
std::uint8_t ImagePixel(Image image, int x, int y);

// The images PrepareImages makes, in the order it makes them: eight 35x44 sprite windows
// (BlankImage, PlayerImage, TrafficImage[1..3], BonusImage, BonusImageSaved, ObstacleImage), then
// the ten road-edge frames.
constexpr int kSpriteImages = 8, kAllImages = 18;
// The heap bytes the first n of them take, at the sizes the display reports for their rectangles.
std::size_t ImageBytesOfFirst(Display& gfx, int n);

// Standard output holding exactly one run-time error report, taken apart.
struct RuntimeReport {
  int code = -1;
  std::string location;  // "SSSS:OOOO"
};
std::optional<RuntimeReport> ParseRuntimeReport(const std::string& text);

}  // namespace ravonik::testing
