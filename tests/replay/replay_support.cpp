// The test helpers that run the replay tool with captured streams and a stand-in window.
#include "replay_support.h"

#include <fstream>
#include <sstream>

#include "recordings/scripted_backend.h"
#include "shell/startup.h"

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

}  // namespace ravonik::testing
