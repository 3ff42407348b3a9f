// The test helpers that run the replay tool with captured streams and a stand-in window.
#include "replay_support.h"

#include <fstream>
#include <sstream>

#include "shell/startup.h"

namespace ravonik::testing {

const std::string kBanner(kQuitBanner);

namespace {

// The window the tool gets and owns: every call goes on to the test's FakeWindow, which outlives it.
class BorrowedWindow : public Backend {
 public:
  explicit BorrowedWindow(FakeWindow& w) : w_(w) {}
  FakeWindow& window() { return w_; }

  DisplayOpenResult OpenDisplay() override { return w_.OpenDisplay(); }
  void CloseDisplay() override { w_.CloseDisplay(); }
  void Show(Display& display) override { w_.Show(display); }
  PointerSample ReadPointer() override { return w_.ReadPointer(); }
  void MovePointer(ScreenPixel at) override { w_.MovePointer(at); }
  void PollTurn() override { w_.PollTurn(); }
  void ToneOn(unsigned hertz) override { w_.ToneOn(hertz); }
  void ToneOff() override { w_.ToneOff(); }
  std::uint64_t NowMicroseconds() override { return w_.NowMicroseconds(); }
  void SleepUntil(std::uint64_t microseconds) override { w_.SleepUntil(microseconds); }
  TimeOfDay LocalTimeOfDay() override { return w_.LocalTimeOfDay(); }
  bool WriteConsole(std::string_view text) override { return w_.WriteConsole(text); }
  void WriteStdout(std::string_view text) override { w_.WriteStdout(text); }
  void WriteDiagnostic(std::string_view text) override { w_.WriteDiagnostic(text); }
  bool BreakRequested() override { return w_.BreakRequested(); }

 private:
  FakeWindow& w_;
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
