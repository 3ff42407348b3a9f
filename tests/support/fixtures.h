// Test fixtures: temporary data folders, synthetic sprite files and headless game runs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/program.h"
#include "platform/files.h"
#include "platform/headless/headless_backend.h"
#include "platform/platform.h"
#include "race/game.h"

namespace ravonik::testing {

// A folder under the system's temporary directory, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  void Write(const std::string& name, const std::vector<std::uint8_t>& bytes) const;
  void Write(const std::string& name, const std::string& bytes) const;
  void Remove(const std::string& name) const;

 private:
  std::filesystem::path path_;
};

// The three header lines every well-formed sprite file starts with.
extern const std::string kSpriteHeader;

// A sprite file: the header followed by the given pixel bytes.
std::vector<std::uint8_t> SpriteFile(const std::vector<std::uint8_t>& pixels,
                                     const std::string& header = kSpriteHeader);
// 2116 pixels where pixel (r, c) (1-based) is f(r, c).
std::vector<std::uint8_t> SpritePixels(const std::function<std::uint8_t(int, int)>& f);
// The pixel value the standard test data holds at (r, c) of sprite file `name`: non-zero,
// different for every file, row and column mod 200 (so two files never agree at a pixel).
std::uint8_t StandardSpritePixel(const std::string& name, int r, int c);
// The byte the standard title picture holds at picture pixel (x, y).
std::uint8_t StandardTitlePixel(int x, int y);

// The nineteen sprite names, in the order the game first reads them.
const std::vector<std::string>& SpriteNames();

// Writes all twenty data files with the standard test content.
void WriteStandardData(const TempDir& dir);

// A headless platform over a temporary data folder with the standard data.
struct HeadlessWorld {
  explicit HeadlessWorld(PlatformOptions options = {.seed = 1}, bool standard_data = true);

  TempDir dir;
  HeadlessBackend backend;
  std::unique_ptr<DirectoryFileSystem> files;
  std::unique_ptr<Platform> platform;

  Display& display() { return platform->display(); }
  std::uint8_t Pixel(int x, int y) { return display().GetPixel(x, y); }
  void PushMouse(std::uint16_t buttons, std::uint16_t x, std::uint16_t y, std::uint64_t reads) {
    backend.mouse().Push({buttons, x, y}, reads);
  }
  // Runs the whole program and returns its exit status.
  int Run(ProgramOptions options = {}) { return RunProgram(*platform, options); }
};

// A game that has run its start-up (images made, title drawn) on the standard data, ready for a
// test to call the game's operations directly.
struct StartedGame : HeadlessWorld {
  explicit StartedGame(PlatformOptions options = {.seed = 1});
  std::unique_ptr<Game> game;
  Game& g() { return *game; }
};

// Runs f and returns the exit status it ended the program with; fails the test if it returned.
int EndStatus(const std::function<void()>& f);

// Runs f in a child process that has given up root's rights (as the user "nobody"), so file
// permissions apply to it, and returns what f returned (0..254), or -1 if the child could not run
// it. f must not use GoogleTest assertions: the child's failures would not reach the test.
int RunUnprivileged(const std::function<int()>& f);

// Lowers the limit of open files so that the next file opened fails with "too many open files",
// and restores the limit when it goes out of scope.
class OpenFileLimit {
 public:
  OpenFileLimit();
  ~OpenFileLimit();
  OpenFileLimit(const OpenFileLimit&) = delete;
  OpenFileLimit& operator=(const OpenFileLimit&) = delete;
  bool active() const { return active_; }

 private:
  bool active_ = false;
  std::uint64_t soft_ = 0, hard_ = 0;
};

}  // namespace ravonik::testing
