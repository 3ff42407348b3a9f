// What a backend (window, in-memory, browser) supplies to the platform layer: it reports what the
// machine has (the pointer, the time, a closed window) and does what it is asked (show this
// screen, sound this tone); what those mean for the game is decided in the platform layer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/driver_mouse.h"

namespace ravonik {

class Display;

struct TimeOfDay {
  int hours = 0, minutes = 0, seconds = 0, hundredths = 0;
};

struct DisplayOpenResult {
  bool ok = false;
  std::string reason;  // why the display could not be opened, for standard error
};

class Backend {
 public:
  virtual ~Backend() = default;

  // Switches to the 640x480 graphics screen (a window, a canvas, or memory).
  virtual DisplayOpenResult OpenDisplay() = 0;
  // Back to text mode: the window goes away.
  virtual void CloseDisplay() = 0;
  // Takes what changed on the screen since the last call, to be shown as soon as the refresh
  // allows, at the latest during the next wait. A backend whose shows take long may hold a show
  // over to a later wait rather than let it run past a wait's end. Never blocks for the refresh.
  virtual void Show(Display& display) = 0;

  // The pointer as it is at this moment.
  virtual PointerSample ReadPointer() = 0;
  // The game set the driver's position: a real pointer over the window may be taken there.
  virtual void MovePointer(ScreenPixel) {}
  // One turn of a loop that polls the pointer without waiting: show what was taken, and give the
  // processor away for a moment unless the pointer has news.
  virtual void PollTurn() = 0;

  // The PC speaker.
  virtual void ToneOn(unsigned hertz) = 0;
  virtual void ToneOff() = 0;

  // A monotonic clock and a wait until a moment of it; the in-memory backend's clock is virtual.
  virtual std::uint64_t NowMicroseconds() = 0;
  virtual void SleepUntil(std::uint64_t microseconds) = 0;
  // A wait until a deadline of a fixed grid of frames, whose next deadline does not depend on when
  // this wait ends. A backend whose screen refreshes at its own pace may end it up to a refresh
  // early, so that the frame after it is drawn in time for the refresh before its deadline.
  virtual void SleepUntilFrame(std::uint64_t deadline) { SleepUntil(deadline); }
  // The wall clock's time of day, for seeding the random generator.
  virtual TimeOfDay LocalTimeOfDay() = 0;

  // The text console (never standard output), standard output, and a channel for diagnostics
  // that are not the game's own text (standard error). A console write says whether all of the
  // text was written.
  virtual bool WriteConsole(std::string_view text) = 0;
  virtual void WriteStdout(std::string_view text) = 0;
  virtual void WriteDiagnostic(std::string_view text) = 0;

  // True once the user asked to break off (Ctrl-C, SIGTERM).
  virtual bool BreakRequested() = 0;
};

}  // namespace ravonik
