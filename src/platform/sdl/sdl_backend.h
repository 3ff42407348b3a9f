// The window backend: an SDL2 window showing the screen through the palette, the window's pointer,
// the speaker through SDL audio, real time, and the terminal.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/backend.h"
#include "platform/sdl/window_pointer.h"

namespace ravonik {

class SdlWindow;
class SdlSpeaker;
class TerminalConsole;

class SdlBackend : public Backend {
 public:
  SdlBackend();
  ~SdlBackend() override;
  SdlBackend(const SdlBackend&) = delete;
  SdlBackend& operator=(const SdlBackend&) = delete;

  // Backend.
  DisplayOpenResult OpenDisplay() override;
  void CloseDisplay() override;
  void Show(Display& display) override;
  PointerSample ReadPointer() override;
  void MovePointer(ScreenPixel at) override;
  void PollTurn() override;
  void ToneOn(unsigned hertz) override;
  void ToneOff() override;
  std::uint64_t NowMicroseconds() override;
  void SleepUntil(std::uint64_t microseconds) override;
  TimeOfDay LocalTimeOfDay() override;
  bool WriteConsole(std::string_view text) override;
  void WriteStdout(std::string_view text) override;
  void WriteDiagnostic(std::string_view text) override;
  bool BreakRequested() override;

 private:
  // Handles the window's pending events, unless that was done less than `fresh_for`
  // microseconds ago.
  void PumpEvents(std::uint64_t fresh_for);

  const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::unique_ptr<TerminalConsole> console_;
  std::unique_ptr<SdlWindow> window_;
  std::unique_ptr<SdlSpeaker> speaker_;
  WindowPointer pointer_;
  // When the window's events were last handled, by a wait, a polling turn or a read.
  std::optional<std::uint64_t> events_handled_at_;
};

}  // namespace ravonik
