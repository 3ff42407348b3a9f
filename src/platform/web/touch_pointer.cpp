// The pointer that fingers move as on a touchpad, with taps as clicks.
#include "platform/web/touch_pointer.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/display.h"

namespace ravonik {

namespace {

// The road takes 240 of the screen's 640 columns, and the pointer's 640 columns steer the car
// across all of it; the five gears take the pointer's 480 rows.
constexpr double kRoadColumns = 240;

}  // namespace

TouchPointer::Gain TouchPointer::GainFor(double picture_width) {
  if (!(picture_width > 0)) return {};
  const double road = picture_width * kRoadColumns / kScreenWidth;
  return {kScreenWidth / road, kScreenHeight / road};
}

TouchPointer::Finger* TouchPointer::Find(long id) {
  const auto it =
      std::find_if(fingers_.begin(), fingers_.end(), [id](const Finger& f) { return f.id == id; });
  return it == fingers_.end() ? nullptr : &*it;
}

void TouchPointer::Down(long id, SurfacePoint at, std::uint64_t microseconds) {
  if (Finger* finger = Find(id)) {
    // A finger the browser never said was lifted: it starts again from here, and taps no more.
    if (finger == &fingers_.front()) steering_tap_ = false;
    finger->at = at;
    return;
  }
  if (fingers_.empty()) {
    steering_tap_ = taps_click_;
    tap_from_ = at;
    tap_since_ = microseconds;
  }
  fingers_.push_back({id, at});
}

void TouchPointer::Move(long id, SurfacePoint at, Gain gain) {
  Finger* finger = Find(id);
  if (!finger) return;
  const SurfacePoint from = finger->at;
  finger->at = at;
  if (finger != &fingers_.front()) return;
  if (std::hypot(at.x - tap_from_.x, at.y - tap_from_.y) >= kTapMostTravel) steering_tap_ = false;
  const ScreenPixel before = this->at();
  x_ = std::clamp(x_ + (at.x - from.x) * gain.x, 0.0, kScreenWidth - 1.0);
  y_ = std::clamp(y_ + (at.y - from.y) * gain.y, 0.0, kScreenHeight - 1.0);
  if (this->at() != before) moved_ = true;
}

void TouchPointer::Up(long id, std::uint64_t microseconds, bool cancelled) {
  Finger* finger = Find(id);
  if (!finger) return;
  const bool steering = finger == &fingers_.front();
  fingers_.erase(fingers_.begin() + (finger - fingers_.data()));
  if (!steering) return;
  const bool short_enough = microseconds >= tap_since_ && microseconds - tap_since_ < kTapMostMicroseconds;
  if (steering_tap_ && taps_click_ && !cancelled && short_enough) tapped_ = true;
  // The next finger steers on, but its lifting is no tap: it was not the one that touched.
  steering_tap_ = false;
}

void TouchPointer::MoveTo(ScreenPixel at) {
  // Not a movement of the player's: the driver reports the position it set until a finger moves.
  x_ = std::clamp(at.x, 0, kScreenWidth - 1);
  y_ = std::clamp(at.y, 0, kScreenHeight - 1);
}

ScreenPixel TouchPointer::at() const {
  return {static_cast<int>(std::floor(x_)), static_cast<int>(std::floor(y_))};
}

bool TouchPointer::TakeMoved() {
  return std::exchange(moved_, false);
}

bool TouchPointer::TakeTap() {
  return std::exchange(tapped_, false);
}

}  // namespace ravonik
