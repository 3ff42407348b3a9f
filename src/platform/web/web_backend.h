// The browser backend: a canvas through the palette, the canvas's own mouse events, a Web Audio
// square wave for the speaker, and waits that hand control back to the page.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/tone_synth.h"

struct EmscriptenMouseEvent;

namespace ravonik {

// The canvas element the game draws into and takes its mouse events from.
inline constexpr const char* kCanvasSelector = "#screen";

// The driver's position for a point of the canvas: `x` and `y` in CSS pixels from its top-left
// corner, `width` and `height` its CSS size. Columns come out as 0..639 and rows of 0..479 as
// row * 200 / 480; points outside the canvas (a drag that left it) stand at its nearest edge.
struct DriverPosition {
  std::uint16_t x = 0, y = 0;
};
DriverPosition CanvasPointToDriver(double x, double y, double width, double height);

class WebBackend : public Backend {
 public:
  WebBackend();
  ~WebBackend() override;
  WebBackend(const WebBackend&) = delete;
  WebBackend& operator=(const WebBackend&) = delete;

  // Tells the page that the program has ended with this status and lets go of the page.
  void ReportEnd(int status);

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
  bool BreakRequested() override { return false; }

 private:
  static int OnMouseEvent(int type, const EmscriptenMouseEvent* event, void* self);
  void ListenToMouse(bool on);
  // Hands control to the browser for about `milliseconds`; events and painting happen meanwhile.
  void Yield(unsigned milliseconds);
  // The page's audio clock time, in seconds, at which a switch (on or off) belonging to this
  // moment sounds; negative while the page's audio is not running.
  double ToneAudioTime(std::uint64_t moment, bool on);

  // 0xAABBGGRR words: the byte order of a canvas ImageData.
  std::vector<std::uint32_t> rgba_;
  // The open display, which a mouse poll shows before it hands control to the browser.
  Display* polled_display_ = nullptr;
  bool display_open_ = false;
  bool listening_ = false;

  // The driver's view of the mouse, kept up to date by the canvas's events. Events come only
  // while the game waits, so the reads between two waits report every button that was down at
  // some moment of the last wait: a quick click is not lost between two rounds of polls.
  std::uint8_t buttons_ = 0;
  std::uint8_t buttons_during_wait_ = 0;
  std::uint8_t reported_buttons_ = 0;
  DriverPosition position_;
  // A position set by the game, reported until the mouse moves.
  std::optional<DriverPosition> set_position_;
  // Mouse reads since control last went to the browser.
  unsigned reads_since_yield_ = 0;

  // The speaker's switches placed on the page's audio clock, at the moments they belong to.
  std::optional<ToneClock> tone_clock_;
  int tone_rate_ = 0;
  std::optional<std::uint64_t> wait_end_;
};

}  // namespace ravonik
