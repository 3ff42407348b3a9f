// The window backend: an SDL2 window showing the screen through the palette, the window's mouse
// as the mouse driver, the speaker through SDL audio, real time, and the terminal.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

#include "platform/backend.h"
#include "platform/sdl/driver_mouse.h"

namespace ravonik {

class SdlWindow;
class SdlSpeaker;
class SdlConsole;

class SdlBackend : public Backend {
 public:
  SdlBackend();
  ~SdlBackend() override;
  SdlBackend(const SdlBackend&) = delete;
  SdlBackend& operator=(const SdlBackend&) = delete;

  // Backend.
  DisplayOpenResult OpenDisplay(Display& display) override;
  void CloseDisplay() override;
  void Present(Display& display) override;
  void MouseCall(MouseRegisters& regs) override;
  void ToneOn(unsigned hertz) override;
  void ToneOff() override;
  std::uint64_t NowMicroseconds() override;
  void SleepUntil(std::uint64_t microseconds) override;
  TimeOfDay LocalTimeOfDay() override;
  void WriteConsole(std::string_view text) override;
  void WriteStdout(std::string_view text) override;
  void WriteDiagnostic(std::string_view text) override;
  bool BreakRequested() override;

 private:
  // A read after this many reads with no wait between is part of a polling loop.
  static constexpr unsigned kReadsBetweenWaits = 2;

  // Handles the window's pending events.
  void PumpEvents();
  // One turn of a polling loop: show the screen when due and give the processor away for a
  // moment unless the mouse has news.
  void YieldToPolling();

  const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::unique_ptr<SdlConsole> console_;
  std::unique_ptr<SdlWindow> window_;
  std::unique_ptr<SdlSpeaker> speaker_;
  DriverMouse mouse_;
  // The open display, shown by polling loops of mouse reads as well as by Present.
  Display* polled_display_ = nullptr;
  unsigned reads_since_wait_ = 0;
};

}  // namespace ravonik
