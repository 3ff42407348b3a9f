// A backend that passes every call on to another one, the base of the backends that change a few.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/backend.h"

namespace ravonik::recordings {

// Passes every call on to another backend; a decorator overrides what it changes.
class PassThroughBackend : public Backend {
 public:
  explicit PassThroughBackend(Backend& inner) : inner_(inner) {}

  DisplayOpenResult OpenDisplay() override { return inner_.OpenDisplay(); }
  void CloseDisplay() override { inner_.CloseDisplay(); }
  void Show(Display& display) override { inner_.Show(display); }
  PointerSample ReadPointer() override { return inner_.ReadPointer(); }
  void MovePointer(ScreenPixel at) override { inner_.MovePointer(at); }
  void PollTurn() override { inner_.PollTurn(); }
  void ToneOn(unsigned hertz) override { inner_.ToneOn(hertz); }
  void ToneOff() override { inner_.ToneOff(); }
  std::uint64_t NowMicroseconds() override { return inner_.NowMicroseconds(); }
  void SleepUntil(std::uint64_t microseconds) override { inner_.SleepUntil(microseconds); }
  void SleepUntilFrame(std::uint64_t deadline) override { inner_.SleepUntilFrame(deadline); }
  TimeOfDay LocalTimeOfDay() override { return inner_.LocalTimeOfDay(); }
  bool WriteConsole(std::string_view text) override { return inner_.WriteConsole(text); }
  void WriteStdout(std::string_view text) override { inner_.WriteStdout(text); }
  void WriteDiagnostic(std::string_view text) override { inner_.WriteDiagnostic(text); }
  bool BreakRequested() override { return inner_.BreakRequested(); }

 protected:
  Backend& inner_;
};

}  // namespace ravonik::recordings
