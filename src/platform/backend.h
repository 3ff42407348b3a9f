// What a backend (window, in-memory, browser) supplies to the platform layer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ravonik {

class Display;

// The mouse driver's register record: ten 16-bit words, AX to the flags.
struct MouseRegisters {
  std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0, bp = 0, si = 0, di = 0, ds = 0, es = 0, flags = 0;
};

// The mouse driver functions the game uses.
enum MouseFunction : std::uint16_t { kMouseReset = 0, kMouseRead = 3, kMouseSetPosition = 4 };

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

  // Switches to the 640x480 graphics screen (a window, a canvas, or memory) for `display`. A
  // backend may keep the display to show it while the game polls the mouse in a wait (the title
  // wait draws and then only reads the mouse); it stays valid until CloseDisplay.
  virtual DisplayOpenResult OpenDisplay(Display& display) = 0;
  // Back to text mode: the window goes away.
  virtual void CloseDisplay() = 0;
  // The game has started to wait: show the display's screen as soon as the refresh allows. A
  // backend whose shows take long may hold a show over to a later wait rather than let it run
  // past this wait's end. Never blocks for the refresh.
  virtual void Present(Display& display) = 0;

  // One mouse driver call through the register record (functions 0, 3 and 4).
  virtual void MouseCall(MouseRegisters& regs) = 0;

  // The PC speaker.
  virtual void ToneOn(unsigned hertz) = 0;
  virtual void ToneOff() = 0;

  // A monotonic clock and a wait until a moment of it; the in-memory backend's clock is virtual.
  virtual std::uint64_t NowMicroseconds() = 0;
  virtual void SleepUntil(std::uint64_t microseconds) = 0;
  // The wall clock's time of day, for seeding the random generator.
  virtual TimeOfDay LocalTimeOfDay() = 0;

  // The text console (never standard output), standard output, and a channel for diagnostics
  // that are not the game's own text (standard error).
  virtual void WriteConsole(std::string_view text) = 0;
  virtual void WriteStdout(std::string_view text) = 0;
  virtual void WriteDiagnostic(std::string_view text) = 0;

  // True once the user asked to break off (Ctrl-C, SIGTERM).
  virtual bool BreakRequested() = 0;
};

}  // namespace ravonik
