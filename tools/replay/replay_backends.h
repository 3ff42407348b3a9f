// The backends the replay tool runs the game on: headless with the tool's streams, and decorators
// over a window backend that drive its mouse from a script or record what its mouse reported.
#pragma once

#include <cstdint>
#include <ostream>

#include "platform/backend.h"
#include "platform/headless/headless_backend.h"
#include "script_recorder.h"

namespace ravonik::replay {

// Where the game's text goes: its standard output to `out`, its text console and the backend's
// diagnostics to `err`, byte for byte.
struct GameStreams {
  std::ostream& out;
  std::ostream& err;
};

// The in-memory backend, silent, with the game's text sent to the tool's streams as it is written.
class ReplayHeadlessBackend : public HeadlessBackend {
 public:
  explicit ReplayHeadlessBackend(GameStreams streams);

  void WriteConsole(std::string_view text) override { streams_.err.write(text.data(), text.size()); }
  void WriteStdout(std::string_view text) override { streams_.out.write(text.data(), text.size()); }
  void WriteDiagnostic(std::string_view text) override { streams_.err.write(text.data(), text.size()); }

 private:
  GameStreams streams_;
};

// Forwards every call to another backend, except the game's text, which goes to the tool's streams.
class ForwardingBackend : public Backend {
 public:
  ForwardingBackend(Backend& inner, GameStreams streams) : inner_(inner), streams_(streams) {}

  DisplayOpenResult OpenDisplay(Display& display) override { return inner_.OpenDisplay(display); }
  void CloseDisplay() override { inner_.CloseDisplay(); }
  void Present(Display& display) override { inner_.Present(display); }
  void MouseCall(MouseRegisters& regs) override { inner_.MouseCall(regs); }
  void ToneOn(unsigned hertz) override { inner_.ToneOn(hertz); }
  void ToneOff() override { inner_.ToneOff(); }
  std::uint64_t NowMicroseconds() override { return inner_.NowMicroseconds(); }
  void SleepUntil(std::uint64_t microseconds) override { inner_.SleepUntil(microseconds); }
  TimeOfDay LocalTimeOfDay() override { return inner_.LocalTimeOfDay(); }
  void WriteConsole(std::string_view text) override { streams_.err.write(text.data(), text.size()); }
  void WriteStdout(std::string_view text) override { streams_.out.write(text.data(), text.size()); }
  void WriteDiagnostic(std::string_view text) override { streams_.err.write(text.data(), text.size()); }
  bool BreakRequested() override { return inner_.BreakRequested(); }

 protected:
  Backend& inner_;
  GameStreams streams_;
};

// A window whose mouse is played from a script. The window's own mouse calls still happen, so
// the window keeps handling its events, but the game sees only the script's answers, given with
// exactly the driver behaviour of the in-memory backend.
class ScriptedWindowBackend : public ForwardingBackend {
 public:
  ScriptedWindowBackend(Backend& window, GameStreams streams, MouseSource& script);

  // While the game waits for a button (title, game over), every scripted read lasts one frame
  // period and shows the screen, so that a script's reads there give the waits a length to watch.
  void SetWaiting(Display* display, bool waiting) {
    waiting_display_ = display;
    waiting_ = waiting;
  }

  void MouseCall(MouseRegisters& regs) override;
  bool input_ended() const { return scripted_.input_ended(); }

 private:
  HeadlessBackend scripted_;
  Display* waiting_display_ = nullptr;
  bool waiting_ = false;
  std::uint64_t wait_deadline_ = 0;
};

// A window with the real mouse; every read's result registers go to the recorder.
class RecordingBackend : public ForwardingBackend {
 public:
  RecordingBackend(Backend& window, GameStreams streams, ScriptRecorder& recorder)
      : ForwardingBackend(window, streams), recorder_(recorder) {}

  void MouseCall(MouseRegisters& regs) override;

 private:
  ScriptRecorder& recorder_;
};

}  // namespace ravonik::replay
