// Running the replay tool inside a test: its streams captured, a data folder of the standard test
// data, script files, and a stand-in for the window that a test can drive.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/headless/headless_backend.h"
#include "replay.h"
#include "support/fixtures.h"

namespace ravonik::testing {

struct ToolRun {
  int status = -1;
  std::string out, err;
};

// The in-memory backend standing in for a window: its mouse is the test's "user", and it keeps
// the screen the display closed on.
class FakeWindow : public HeadlessBackend {
 public:
  void Show(Display& display) override;
  void CloseDisplay() override;

  std::vector<std::uint8_t> closing_screen;

 private:
  const Display* display_ = nullptr;
};

// A data folder with the standard data, where scripts, traces and shots are written too.
class ReplayWorld {
 public:
  ReplayWorld();

  std::string Path(const std::string& name) const { return (dir.path() / name).string(); }
  // Writes a script file and returns its path.
  std::string Script(const std::string& name, const std::string& text) const;
  std::string Read(const std::string& name) const;

  // Runs the tool with these arguments; "--data" and the folder are put in front unless
  // `with_data` is false.
  ToolRun Run(std::vector<std::string> args, bool with_data = true, std::string stdin_text = "");

  TempDir dir;
  // Set to give the tool a window: each run makes a fresh `window`, whose mouse `user` fills.
  std::function<void(FakeWindow&)> user;
  std::unique_ptr<FakeWindow> window;
};

// A session of the demo generator on the world's data with this seed, written as a recording in
// the world's folder; returns its text.
std::string MakeRecording(ReplayWorld& w, std::uint64_t seed);

// The data lines of the world's files, as a recording made there starts.
std::string DataLines(const ReplayWorld& w);

// The quit banner as the console carries it.
extern const std::string kBanner;

}  // namespace ravonik::testing
