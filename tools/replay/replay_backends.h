// The backends the replay tool runs the game on: headless with the tool's streams, and decorators
// over a window backend that send the game's text to the tool's streams or drive its pointer from
// a script.
#pragma once

#include <cstdint>
#include <ostream>

#include "platform/backend.h"
#include "platform/headless/headless_backend.h"
#include "platform/platform.h"

namespace ravonik::replay {

// Where the game's text goes: its standard output to `out`, its text console and the backend's
// diagnostics to `err`, byte for byte.
struct GameStreams {
  std::ostream& out;
  std::ostream& err;
};

// Writes the game's text to a stream; false when the stream has failed.
inline bool WriteText(std::ostream& stream, std::string_view text) {
  stream.write(text.data(), static_cast<std::streamsize>(text.size()));
  return static_cast<bool>(stream);
}

// The in-memory backend, silent, with the game's text sent to the tool's streams as it is written.
class ReplayHeadlessBackend : public HeadlessBackend {
 public:
  explicit ReplayHeadlessBackend(GameStreams streams);

  bool WriteConsole(std::string_view text) override { return WriteText(streams_.err, text); }
  void WriteStdout(std::string_view text) override { streams_.out.write(text.data(), text.size()); }
  void WriteDiagnostic(std::string_view text) override { streams_.err.write(text.data(), text.size()); }

 private:
  GameStreams streams_;
};

// Forwards every call to another backend, except the game's text, which goes to the tool's streams.
class ForwardingBackend : public Backend {
 public:
  ForwardingBackend(Backend& inner, GameStreams streams) : inner_(inner), streams_(streams) {}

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
  bool WriteConsole(std::string_view text) override { return WriteText(streams_.err, text); }
  void WriteStdout(std::string_view text) override { streams_.out.write(text.data(), text.size()); }
  void WriteDiagnostic(std::string_view text) override { streams_.err.write(text.data(), text.size()); }
  bool BreakRequested() override { return inner_.BreakRequested(); }

 protected:
  Backend& inner_;
  GameStreams streams_;
};

// A window whose pointer is played from a script. The window's own pointer is still read, so the
// window keeps handling its events, but the game sees only the script's samples.
class ScriptedWindowBackend : public ForwardingBackend {
 public:
  ScriptedWindowBackend(Backend& window, GameStreams streams, MouseSource& script);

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

}  // namespace ravonik::replay
