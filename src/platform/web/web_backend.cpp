// The browser backend over Emscripten's HTML5 events and the page's canvas, console and audio.
#include "platform/web/web_backend.h"

#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include "platform/display.h"
#include "platform/palette.h"
#include "platform/present_convert.h"
#include "platform/system_clock.h"
#include "platform/web/page_interface.h"
#include "platform/window_geometry.h"

namespace ravonik {

// The picture's place on the whole screen in full screen, in device pixels, for the page's layout
// (page_layout.js): the window geometry's fit, between black bars, which the pointer is mapped by
// too. Answered as x, y, width and height in a buffer the page reads at once.
extern "C" EMSCRIPTEN_KEEPALIVE const int* ravonik_place_picture(int width, int height) {
  static int place[4];
  const PictureRect picture = FitPicture(width, height);
  place[0] = static_cast<int>(picture.x);
  place[1] = static_cast<int>(picture.y);
  place[2] = static_cast<int>(picture.w);
  place[3] = static_cast<int>(picture.h);
  return place;
}

namespace {

// A polling loop hands the browser control until the pointer has news (a move, a button, a
// finger, a click of the page's controls) or the page chose a recording: it can have none in
// between, and a page waiting at the title costs nothing. This is the longest a turn lasts
// without news.
constexpr unsigned kPollMilliseconds = 100;

std::array<std::uint32_t, 256> BuildRgbaPalette() {
  std::array<std::uint32_t, 256> out{};
  const std::array<Rgb, 256>& p = DefaultPalette();
  for (int i = 0; i < 256; ++i)
    out[i] = 0xFF000000u | (std::uint32_t{p[i].b} << 16) | (std::uint32_t{p[i].g} << 8) | p[i].r;
  return out;
}

// The shortest text that reads back as the same float, as the page's audio takes it.
std::string ShortestText(float x) {
  std::array<char, 32> text{};
  for (int digits = 1;; ++digits) {
    std::snprintf(text.data(), text.size(), "%.*g", digits, static_cast<double>(x));
    if (std::strtof(text.data(), nullptr) == x || digits == std::numeric_limits<float>::max_digits10)
      return text.data();
  }
}

// The numbers the page and the program pass each other, each named as the page's JavaScript
// reads it and taken from its one declaration in the program: the page writes none of them.
std::string PageNumbers() {
  using Phase = PagePhase;
  using Touch = WebBackend::TouchPhase;
  const auto n = [](auto value) { return std::to_string(static_cast<int>(value)); };
  return "{\"phase\": {\"waiting\": " + n(Phase::kWaiting) + ", \"racing\": " + n(Phase::kRacing) +
         ", \"watching\": " + n(Phase::kWatching) + ", \"ended\": " + n(Phase::kEnded) +
         ", \"watchEnded\": " + n(Phase::kWatchEnded) + "}, \"touch\": {\"down\": " + n(Touch::kDown) +
         ", \"move\": " + n(Touch::kMove) + ", \"up\": " + n(Touch::kUp) +
         ", \"cancel\": " + n(Touch::kCancel) + "}, \"button\": {\"left\": " + n(kLeftButton) +
         ", \"right\": " + n(kRightButton) +
         "}, \"tone\": {\"pulseMicroseconds\": " + n(kTonePulseMicroseconds) +
         ", \"rampMicroseconds\": " + n(kToneRampMicroseconds) +
         ", \"level\": " + ShortestText(kToneAmplitude) + "}}";
}

}  // namespace

// A finger on the picture, from the page's touch events (web_library.js): `phase` a TouchPhase
// (down, moved, lifted, taken away by the browser); the place in CSS pixels of the page.
extern "C" EMSCRIPTEN_KEEPALIVE void ravonik_touch(int phase, double id, double x, double y) {
  constexpr int kFirst = static_cast<int>(WebBackend::TouchPhase::kDown);
  constexpr int kLast = static_cast<int>(WebBackend::TouchPhase::kCancel);
  if (WebBackend* backend = WebBackend::Current(); backend && phase >= kFirst && phase <= kLast)
    backend->Touch(static_cast<WebBackend::TouchPhase>(phase), static_cast<long>(id), {x, y});
}

// The mouse has moved to this point of the pointer's area, in whole CSS pixels: the page's raw
// pointer updates (web_library.js), which come as soon as the mouse moves, where the mouse events
// wait for the page's next refresh, when the frame that reads them can no longer be shown in it.
extern "C" EMSCRIPTEN_KEEPALIVE void ravonik_pointer_moved(int x, int y) {
  if (WebBackend* backend = WebBackend::Current(); backend && backend->Listening()) backend->PointAt(x, y);
}

// A click of the page's own controls: the left button ("End game") or the right ("Quit").
extern "C" EMSCRIPTEN_KEEPALIVE void ravonik_click(int buttons) {
  if (WebBackend* backend = WebBackend::Current()) backend->Click(static_cast<std::uint8_t>(buttons & 7));
}

WebBackend::WebBackend() : rgba_(static_cast<std::size_t>(kScreenWidth) * kScreenHeight, 0xFF000000u) {
  current_ = this;
  ravonik_page_numbers(PageNumbers().c_str());
}

WebBackend::~WebBackend() {
  ListenToMouse(false);
  if (current_ == this) current_ = nullptr;
}

void WebBackend::Touch(TouchPhase phase, long id, SurfacePoint at) {
  switch (phase) {
    case TouchPhase::kDown:
      touch_.Down(id, at, NowMicroseconds());
      break;
    case TouchPhase::kMove: {
      // The gain follows the picture's size on the page, as the player sees the road.
      double width = 0, height = 0;
      emscripten_get_element_css_size(kCanvasSelector, &width, &height);
      touch_.Move(id, at, TouchPointer::GainFor(width));
      break;
    }
    case TouchPhase::kUp:
    case TouchPhase::kCancel:
      touch_.Up(id, NowMicroseconds(), phase == TouchPhase::kCancel);
      break;
  }
  if (touch_.TakeMoved() && touch_.at() != position_) {
    position_ = touch_.at();
    moved_ = true;
  }
  if (touch_.TakeTap()) Click(kLeftButton);
  News();
}

void WebBackend::Click(std::uint8_t buttons) {
  clicks_ |= buttons;
  News();
}

void WebBackend::News() {
  ravonik_news();
}

void WebBackend::ReportEnd(int status) {
  ravonik_report_end(status);
}

DisplayOpenResult WebBackend::OpenDisplay() {
  if (!ravonik_canvas_open(kCanvasSelector, kPointerAreaSelector))
    return {false, std::string("the page has no 2D canvas ") + kCanvasSelector};
  // The page's canvas starts black.
  std::fill(rgba_.begin(), rgba_.end(), 0xFF000000u);
  display_open_ = true;
  ListenToMouse(true);
  return {true, ""};
}

void WebBackend::CloseDisplay() {
  display_open_ = false;
  ravonik_canvas_close();
}

void WebBackend::Show(Display& display) {
  const std::vector<DirtyRect> dirty = display.TakeDirty();
  if (!display_open_ || dirty.empty()) return;
  static const std::array<std::uint32_t, 256> kPalette = BuildRgbaPalette();
  // Each rectangle drawn over is converted where its colours really changed, and only those parts
  // go to the canvas: a race redraws the same car and kerbs every frame, in a few small places.
  parts_.clear();
  for (const DirtyRect& r : dirty) {
    if (const std::optional<DirtyRect> changed = ConvertChanged(display.Pixels(), rgba_.data(), r, kPalette))
      parts_.insert(parts_.end(),
                    {changed->x1, changed->y1, changed->x2 - changed->x1 + 1, changed->y2 - changed->y1 + 1});
  }
  if (!parts_.empty()) ravonik_canvas_put(rgba_.data(), parts_.data(), static_cast<int>(parts_.size() / 4));
}

void WebBackend::ListenToMouse(bool on) {
  if (on == listening_) return;
  listening_ = on;
  void* self = on ? this : nullptr;
  em_mouse_callback_func callback = on ? &WebBackend::OnMouseEvent : nullptr;
  emscripten_set_mousedown_callback(kPointerAreaSelector, self, true, callback);
  emscripten_set_mouseup_callback(kPointerAreaSelector, self, true, callback);
  emscripten_set_mousemove_callback(kPointerAreaSelector, self, true, callback);
}

int WebBackend::OnMouseEvent(int, const EmscriptenMouseEvent* event, void* self) {
  auto& backend = *static_cast<WebBackend*>(self);
  backend.PointAt(event->targetX, event->targetY);
  // The DOM's button mask has the driver's layout: 1 left, 2 right, 4 middle.
  const auto buttons = static_cast<std::uint8_t>(event->buttons & 7);
  backend.pressed_during_wait_ |= static_cast<std::uint8_t>(buttons & ~backend.buttons_);
  backend.buttons_ = buttons;
  backend.News();
  return 1;  // the page does nothing else with the game's clicks
}

void WebBackend::PointAt(long x, long y) {
  // In device pixels, where the page lays the picture out by the same geometry: the whole area in
  // a window, centred between black bars in full screen, where a point on a bar reads as the
  // picture's nearest edge.
  double width = 0, height = 0;
  emscripten_get_element_css_size(kPointerAreaSelector, &width, &height);
  const double ratio = emscripten_get_device_pixel_ratio();
  const PictureRect picture =
      FitPicture(static_cast<int>(std::lround(width * ratio)), static_cast<int>(std::lround(height * ratio)));
  const ScreenPixel at =
      PointToPixel({static_cast<double>(x) * ratio, static_cast<double>(y) * ratio}, picture);
  if (at != position_) {
    moved_ = true;
    News();
  }
  position_ = at;
}

PointerSample WebBackend::ReadPointer() {
  const PointerSample sample{position_, reported_buttons_, moved_, false};
  clicks_seen_ |= reported_buttons_ & clicks_;
  moved_ = false;
  return sample;
}

void WebBackend::PollTurn() {
  BeginYield();
  ravonik_wait_news(kPollMilliseconds);
  EndYield();
}

void WebMouseProbe::OnMouseCall(std::uint16_t function, const MouseRegisters& result) {
  if (function == kMouseReset) ravonik_mouse_reset();
  if (function == kMouseRead) ravonik_mouse_read(result.bx, result.cx, result.dx);
}

void WebBackend::ToneOn(unsigned hertz) {
  const std::uint64_t moment =
      SwitchMoment(wait_end_, NowMicroseconds(), RefreshPacer::kMostEarlyMicroseconds);
  ravonik_tone_on(hertz, ToneAudioTime(moment, true), static_cast<double>(moment) / 1000);
}

void WebBackend::ToneOff() {
  ravonik_tone_off(
      ToneAudioTime(SwitchMoment(wait_end_, NowMicroseconds(), RefreshPacer::kMostEarlyMicroseconds), false));
}

double WebBackend::ToneAudioTime(std::uint64_t moment, bool on) {
  const double rate = ravonik_audio_rate();
  if (!(rate > 0)) {
    // The audio is suspended (a wait, a hidden page): its clock stood still while the game's ran
    // on, so the next switch places the game's moments on it afresh.
    tone_clock_.reset();
    return -1;
  }
  const int sample_rate = static_cast<int>(rate);
  if (!tone_clock_ || tone_rate_ != sample_rate) {
    tone_clock_.emplace(sample_rate);
    tone_rate_ = sample_rate;
  }
  tone_clock_->Rendered(std::llround(ravonik_audio_time() * rate), NowMicroseconds());
  std::int64_t sample = 0;
  if (on) {
    const double quiet = ravonik_tone_quiet_from();
    sample = tone_clock_->SampleForOn(
        moment, quiet < 0 ? std::numeric_limits<std::int64_t>::max() : std::llround(quiet * rate));
  } else {
    sample = tone_clock_->SampleAt(moment);
  }
  return static_cast<double>(sample) / rate;
}

std::uint64_t WebBackend::NowMicroseconds() {
  return static_cast<std::uint64_t>(emscripten_get_now() * 1000.0);
}

void WebBackend::SleepUntil(std::uint64_t microseconds) {
  // The tone switches the game makes after this wait belong to its end.
  wait_end_ = microseconds;
  const std::uint64_t now = NowMicroseconds();
  // Whole milliseconds only: the browser's timers wake a little late, and the holds' deadlines
  // take up whatever is left over.
  if (microseconds >= now + 1000) Yield(static_cast<unsigned>((microseconds - now) / 1000));
}

void WebBackend::SleepUntilFrame(std::uint64_t deadline) {
  wait_end_ = deadline;
  // A frame runs in the last refresh before its deadline: it reads the pointer there, and what it
  // draws is in that refresh's picture, where at its deadline it would wait for the next one. The
  // grid's next deadline stays where it is, so the frames keep their pace. Refreshes that do not
  // come (a hidden page) leave the frame to its deadline, as any wait.
  // The refreshes waited for are one wait for the buttons: a click in the first is still reported
  // after the last.
  bool yielded = false;
  for (;;) {
    if (pacer_.RunsInThisRefresh(deadline)) break;
    const std::uint64_t now = NowMicroseconds();
    if (deadline < now + 1000) break;
    if (!yielded) BeginYield();
    yielded = true;
    if (!WaitForRefresh(static_cast<unsigned>((deadline - now) / 1000))) break;
  }
  if (yielded) EndYield();
}

void WebBackend::BeginYield() {
  pacer_.Left();
  clicks_ &= static_cast<std::uint8_t>(~clicks_seen_);
  clicks_seen_ = 0;
  pressed_during_wait_ = 0;
}

void WebBackend::EndYield() {
  reported_buttons_ = buttons_ | pressed_during_wait_ | clicks_;
}

void WebBackend::Yield(unsigned milliseconds) {
  BeginYield();
  ravonik_sleep(milliseconds);
  EndYield();
}

bool WebBackend::WaitForRefresh(unsigned milliseconds) {
  pacer_.Left();
  const double refresh = ravonik_wait_refresh(milliseconds);
  if (refresh < 0) return false;
  pacer_.Refreshed(static_cast<std::uint64_t>(refresh * 1000.0));
  return true;
}

TimeOfDay WebBackend::LocalTimeOfDay() {
  return SystemLocalTimeOfDay();
}

bool WebBackend::WriteConsole(std::string_view text) {
  ravonik_write_console(text.data(), text.size());
  return true;
}

void WebBackend::WriteStdout(std::string_view text) {
  ravonik_write_stdout(text.data(), text.size());
}

void WebBackend::WriteDiagnostic(std::string_view text) {
  ravonik_write_diagnostic(text.data(), text.size());
}

}  // namespace ravonik
