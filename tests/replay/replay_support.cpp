// The test helpers that run the replay tool with captured streams and a stand-in window.
#include "replay_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "data_digest.h"
#include "game/startup.h"
#include "recordings/scripted_backend.h"

namespace ravonik::testing {

const std::string kBanner(kQuitBanner);

namespace {

// The window the tool gets and owns: every call goes on to the test's FakeWindow, which outlives it.
class BorrowedWindow : public recordings::PassThroughBackend {
 public:
  explicit BorrowedWindow(FakeWindow& w) : PassThroughBackend(w) {}
};

}  // namespace

void FakeWindow::Show(Display& display) {
  HeadlessBackend::Show(display);
  display_ = &display;
}

void FakeWindow::CloseDisplay() {
  HeadlessBackend::CloseDisplay();
  // Closing leaves the pixels alone, so this is the last screen the game drew.
  if (display_) closing_screen.assign(display_->Pixels(), display_->Pixels() + kScreenWidth * kScreenHeight);
}

ReplayWorld::ReplayWorld() {
  WriteStandardData(dir);
}

std::string ReplayWorld::Script(const std::string& name, const std::string& text) const {
  dir.Write(name, text);
  return Path(name);
}

std::string ReplayWorld::Read(const std::string& name) const {
  std::ifstream in(dir.path() / name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

ToolRun ReplayWorld::Run(std::vector<std::string> args, bool with_data, std::string stdin_text) {
  if (with_data) args.insert(args.begin(), {"--data", dir.path().string()});
  std::ostringstream out, err;
  std::istringstream in(stdin_text);
  replay::WindowFactory make_window;
  if (user) {
    window = std::make_unique<FakeWindow>();
    user(*window);
    make_window = [this]() -> std::unique_ptr<Backend> { return std::make_unique<BorrowedWindow>(*window); };
  }
  ToolRun run;
  run.status = replay::ReplayMain(args, {out, err, make_window, &in});
  run.out = out.str();
  run.err = err.str();
  return run;
}

// A session of the demo generator on the world's data with this seed, written as a recording.
std::string MakeRecording(ReplayWorld& w, std::uint64_t seed) {
  const std::string name = "seed" + std::to_string(seed) + ".txt";
  const std::string command = std::string("'") + RAVONIK_MAKE_DEMO_BINARY + "' '" + w.dir.path().string() +
                              "' '" + w.Path(name) + "' --seed " + std::to_string(seed) + " 2>/dev/null";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return w.Read(name);
}

// The data lines of the world's files, as a recording made there starts.
std::string DataLines(const ReplayWorld& w) {
  std::string s;
  for (const recordings::DataDigest& d : replay::DigestDataFiles(w.dir.path().string()))
    s += "data " + d.name + " " + recordings::DigestWord(d.sha256) + "\n";
  return s;
}

}  // namespace ravonik::testing
