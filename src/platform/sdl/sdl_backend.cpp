// The window backend's calls: the window, the speaker and the terminal put together, with the
// real clock and the waits that keep the window alive.
#include "platform/sdl/sdl_backend.h"

#include <SDL.h>

#include <thread>

#include "platform/display.h"
#include "platform/sdl/display_connection.h"
#include "platform/sdl/sdl_speaker.h"
#include "platform/sdl/sdl_window.h"
#include "platform/system_clock.h"
#include "platform/terminal_console.h"

namespace ravonik {
namespace {

// The longest a wait goes without handling the window's events (the close button, exposure). The
// pointer needs no such looks: a read looks itself. Each look costs tens of microseconds, so a
// wait looks only once this long has passed since the last: a wake for a show between two frames
// shows without looking, and the read after the frame's wait looks for it.
constexpr std::uint64_t kEventIntervalMicroseconds = 10'000;
// Events handled this long ago still count as the present: a race frame's reads right after its
// wait, a polling turn's read, and the wait right after the frame's drawing need no look of
// their own.
constexpr std::uint64_t kFreshEventsMicroseconds = 1'000;
// How long one turn of a polling loop with nothing new waits for the window's next event. An
// event ends the wait at once, so this bounds only how late a break is noticed; each look at the
// window system costs tens of microseconds, so shorter turns would cost a noticeable part of a
// core in the title wait.
constexpr int kPollWaitMilliseconds = 8;

}  // namespace

SdlBackend::SdlBackend() : console_(std::make_unique<TerminalConsole>()) {
  // The break signals are ours (they end the game with status 255); SDL would turn them into
  // the same quit event as the window's close button.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_APP_NAME, "Ravonik");
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
}

SdlBackend::~SdlBackend() {
  speaker_.reset();
  window_.reset();
  if (!DisplayLost()) SDL_Quit();
}

DisplayOpenResult SdlBackend::OpenDisplay() {
  if (window_) return {true, ""};
  std::string reason;
  window_ = SdlWindow::Open(reason);
  if (!window_) return {false, reason};
  window_->ShowIfDue(NowMicroseconds());
  if (!speaker_) speaker_ = SdlSpeaker::Open(start_);
  return {true, ""};
}

void SdlBackend::CloseDisplay() {
  window_.reset();
}

void SdlBackend::Show(Display& display) {
  if (!window_) {
    display.TakeDirty();
    return;
  }
  // The next wait or polling turn shows it, when that fits before the wait's end.
  window_->Take(display);
}

void SdlBackend::PumpEvents(std::uint64_t fresh_for) {
  const std::uint64_t now = NowMicroseconds();
  if (events_handled_at_ && now - *events_handled_at_ < fresh_for) return;
  if (window_) window_->HandleEvents(pointer_, 0);
  events_handled_at_ = now;
}

PointerSample SdlBackend::ReadPointer() {
  PumpEvents(kFreshEventsMicroseconds);
  const PointerSample sample = pointer_.Read();
  // The picture the game draws from a new position answers the hand: it goes out at once.
  if (sample.moved && window_) window_->PointerMoved();
  return sample;
}

void SdlBackend::MovePointer(ScreenPixel at) {
  if (window_) window_->Warp(at);
}

void SdlBackend::PollTurn() {
  // With nothing new since the last read, wait a moment for an event instead of spinning.
  const bool idle = !pointer_.ChangedSinceRead() && !BreakRequested();
  if (!window_) {
    if (idle) std::this_thread::sleep_for(std::chrono::milliseconds(kPollWaitMilliseconds));
  } else {
    window_->ShowIfDue(NowMicroseconds());
    window_->HandleEvents(pointer_, idle ? kPollWaitMilliseconds : 0);
  }
  events_handled_at_ = NowMicroseconds();
}

void SdlBackend::ToneOn(unsigned hertz) {
  if (speaker_) speaker_->ToneOn(hertz);
}

void SdlBackend::ToneOff() {
  if (speaker_) speaker_->ToneOff();
}

std::uint64_t SdlBackend::NowMicroseconds() {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start_)
          .count());
}

void SdlBackend::SleepUntil(std::uint64_t microseconds) {
  // The tone switches the game makes after this wait belong to its end.
  if (speaker_) speaker_->WaitUntil(microseconds);
  for (;;) {
    std::uint64_t now = NowMicroseconds();
    if (window_) {
      PumpEvents(kEventIntervalMicroseconds);
      window_->ShowIfDue(now, microseconds);
      now = NowMicroseconds();
    }
    if (now >= microseconds || BreakRequested()) return;
    std::uint64_t wake = std::min(microseconds, now + kEventIntervalMicroseconds);
    if (window_ && window_->ShowPending()) wake = std::min(wake, window_->NextShowTime(now, microseconds));
    std::this_thread::sleep_until(start_ + std::chrono::microseconds(wake));
  }
}

TimeOfDay SdlBackend::LocalTimeOfDay() {
  return SystemLocalTimeOfDay();
}

bool SdlBackend::WriteConsole(std::string_view text) {
  return console_->WriteConsole(text);
}

void SdlBackend::WriteStdout(std::string_view text) {
  console_->WriteStdout(text);
}

void SdlBackend::WriteDiagnostic(std::string_view text) {
  console_->WriteDiagnostic(text);
}

bool SdlBackend::BreakRequested() {
  return TerminalConsole::BreakRequested();
}

}  // namespace ravonik
