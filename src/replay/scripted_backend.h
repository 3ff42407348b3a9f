// Playing a script on a real backend: a backend that passes everything on, one whose pointer the
// script drives at the game's pace, and the observer that keeps a replay's trace and pacing.
#pragma once

#include <cstdint>

#include "platform/backend.h"
#include "platform/mouse_source.h"
#include "race/game.h"
#include "replay/trace.h"

namespace ravonik::replay {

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
  TimeOfDay LocalTimeOfDay() override { return inner_.LocalTimeOfDay(); }
  bool WriteConsole(std::string_view text) override { return inner_.WriteConsole(text); }
  void WriteStdout(std::string_view text) override { inner_.WriteStdout(text); }
  void WriteDiagnostic(std::string_view text) override { inner_.WriteDiagnostic(text); }
  bool BreakRequested() override { return inner_.BreakRequested(); }

 protected:
  Backend& inner_;
};

// A window or a page whose pointer is played from a script. Its own pointer is still read, so it
// keeps handling its events, but the game sees only the script's samples; when the script runs
// out, the program ends with kMouseInputEnded.
class ScriptedBackend : public PassThroughBackend {
 public:
  ScriptedBackend(Backend& inner, MouseSource& script) : PassThroughBackend(inner), script_(script) {}

  // While the game waits for a button (title, game over), every polling turn lasts one frame
  // period and shows the screen, so that a script's reads there give the waits a length to watch.
  void SetWaiting(bool waiting) { waiting_ = waiting; }

  PointerSample ReadPointer() override;
  void PollTurn() override;
  bool input_ended() const { return input_ended_; }

 private:
  MouseSource& script_;
  bool input_ended_ = false;
  bool waiting_ = false;
  std::uint64_t wait_deadline_ = 0;
};

// Watches a replayed game: the trace, the count of race frames, and the waits a scripted backend
// paces.
class ReplayObserver : public GameObserver {
 public:
  TraceWriter* trace = nullptr;
  ScriptedBackend* paced = nullptr;
  std::uint64_t frames = 0;

  void OnFrameEnd(const Game& g, FlowState next) override;
  void OnEvent(const Game& g, FlowState event) override;
};

}  // namespace ravonik::replay
