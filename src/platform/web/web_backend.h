// The browser backend: a canvas through the palette, the mouse events around it, a Web Audio
// square wave for the speaker, and waits that hand control back to the page.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/platform.h"
#include "platform/tone_synth.h"
#include "platform/web/refresh_pacer.h"
#include "platform/web/touch_pointer.h"

struct EmscriptenMouseEvent;

namespace ravonik {

// The canvas element the game draws into.
inline constexpr const char* kCanvasSelector = "#screen";
// The element around the canvas that takes the game's mouse events: the canvas's own box in a
// window, the whole screen with the black bars around the picture in full screen.
inline constexpr const char* kPointerAreaSelector = "#stage";

class WebBackend : public Backend {
 public:
  WebBackend();
  ~WebBackend() override;
  WebBackend(const WebBackend&) = delete;
  WebBackend& operator=(const WebBackend&) = delete;

  // Tells the page that the program has ended with this status. The picture still takes the
  // pointer: a click on it starts the program again.
  void ReportEnd(int status);

  // A finger on the picture, in the page's CSS pixels: it moves the pointer as on a touchpad
  // (platform/web/touch_pointer.h).
  enum class TouchPhase { kDown, kMove, kUp, kCancel };
  void Touch(TouchPhase phase, long id, SurfacePoint at);
  // Whether a tap on the picture is a click of the left button now (not during a race).
  void SetTapsClick(bool on) { touch_.SetTapsClick(on); }
  // A click of the page's own controls ("End game", "Quit") or a tap: the buttons are reported as
  // pressed from now until the reads between two waits have seen them, so that a click made while
  // the game reads no buttons (a crash's pictures, a new game's panel) still reaches its next
  // test of them, and is over by the one after.
  void Click(std::uint8_t buttons);
  // The mouse at this point of the pointer's area, in CSS pixels from its top left corner.
  void PointAt(long x, long y);
  bool Listening() const { return listening_; }
  // Something a polling loop waits for came (the pointer's news, a recording chosen): the loop's
  // turn ends as soon as the page's event is over.
  void News();
  // The backend the page's events go to while the program runs.
  static WebBackend* Current() { return current_; }

  // Backend.
  DisplayOpenResult OpenDisplay() override;
  void CloseDisplay() override;
  void Show(Display& display) override;
  PointerSample ReadPointer() override;
  void MovePointer(ScreenPixel at) override { touch_.MoveTo(at); }
  void PollTurn() override;
  void ToneOn(unsigned hertz) override;
  void ToneOff() override;
  std::uint64_t NowMicroseconds() override;
  void SleepUntil(std::uint64_t microseconds) override;
  void SleepUntilFrame(std::uint64_t deadline) override;
  TimeOfDay LocalTimeOfDay() override;
  bool WriteConsole(std::string_view text) override;
  void WriteStdout(std::string_view text) override;
  void WriteDiagnostic(std::string_view text) override;
  bool BreakRequested() override { return false; }

 private:
  static int OnMouseEvent(int type, const EmscriptenMouseEvent* event, void* self);
  void ListenToMouse(bool on);
  // Hands control to the browser for about `milliseconds`; events and painting happen meanwhile.
  void Yield(unsigned milliseconds);
  // Hands control to the browser until its next refresh, for at most about `milliseconds`: whether
  // the refresh came first, when the program runs on in that refresh's animation callback. The
  // buttons are left to the wait it is part of (BeginYield, EndYield).
  bool WaitForRefresh(unsigned milliseconds);
  // What every wait that hands control to the browser does before and after it: a click a read
  // has seen is over, and the buttons the reads after it report are those held at its end, those
  // the mouse pressed during it, and the clicks no read has seen yet.
  void BeginYield();
  void EndYield();
  // The page's audio clock time, in seconds, at which a switch (on or off) belonging to this
  // moment sounds; negative while the page's audio is not running.
  double ToneAudioTime(std::uint64_t moment, bool on);

  // 0xAABBGGRR words: the byte order of a canvas ImageData.
  std::vector<std::uint32_t> rgba_;
  // The parts of it that a present puts on the canvas: x, y, width and height of each.
  std::vector<int> parts_;
  bool display_open_ = false;
  bool listening_ = false;

  // The pointer, kept up to date by the canvas's events. Events come only while the game waits,
  // so the reads between two waits report the buttons held at the wait's end and those the mouse
  // pressed during it: a quick click is not lost between two rounds of polls, and a press that a
  // read has seen and that was released meanwhile is not seen again (a click at the game-over wait
  // is over before the new race's first frame, as in the window).
  ScreenPixel position_;
  bool moved_ = false;
  std::uint8_t buttons_ = 0;
  std::uint8_t pressed_during_wait_ = 0;
  std::uint8_t reported_buttons_ = 0;
  // Clicks waiting for a read to see them, and those a read has seen since the last wait.
  std::uint8_t clicks_ = 0;
  std::uint8_t clicks_seen_ = 0;
  TouchPointer touch_;
  static inline WebBackend* current_ = nullptr;

  // The speaker's switches placed on the page's audio clock, at the moments they belong to.
  std::optional<ToneClock> tone_clock_;
  int tone_rate_ = 0;
  std::optional<std::uint64_t> wait_end_;
  // The refresh the holds' frames run in.
  RefreshPacer pacer_;
};

// Tells the page each mouse driver call's answer, for the page's tests and probes.
class WebMouseProbe : public MouseCallObserver {
 public:
  void OnMouseCall(std::uint16_t function, const MouseRegisters& result) override;
};

}  // namespace ravonik
