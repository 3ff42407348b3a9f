// Fingers on the picture read as the mouse, the way a touchpad moves a pointer: by how far the
// finger moves, not to where it is.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/window_geometry.h"

namespace ravonik {

// A thumb placed over the picture would hide whatever lies under it, the player's car included,
// and could not reach the road's edges and the top gear at the same time without covering them.
// Moved as on a touchpad, the pointer goes where the game's mouse would, while the thumb rests
// anywhere on the picture: over the title picture, beside the road. The pointer stops at the
// screen's edges and keeps nothing of a movement past them, so the first movement back answers
// at once. Lifting the finger leaves the pointer where it is, and the next finger goes on from
// there.
//
// One finger steers at a time: the first one down. Others put down meanwhile move nothing, and
// one of them steers on, from where it is, when the first is lifted.
//
// A tap is a click of the left button: a finger put down on an empty screen and lifted while taps
// count (neither moment inside a race; the page says when they count), short and still, so that a
// swipe, a long press or a stroke of steering that ends at the game-over wait starts nothing. Only
// the finger that touched first can tap: one put down while another is on the screen never does.
class TouchPointer {
 public:
  // How far the pointer moves, in screen pixels, for one unit of the finger's movement (the
  // page's CSS pixels).
  struct Gain {
    double x = 1, y = 1;
  };

  // The gain for a picture shown `picture_width` units wide: a movement across the road's width
  // as it is shown moves the car across the whole road, and up through all five gears.
  static Gain GainFor(double picture_width);

  // A tap lasts less than this, from its finger's touch to its lift: a deliberate tap takes about
  // a tenth of a second, and half a second is where the browsers' own long press begins.
  static constexpr std::uint64_t kTapMostMicroseconds = 500'000;
  // A tap's finger strays less than this from where it touched, in CSS pixels, at every moment: a
  // fingertip rolls a few pixels as it presses, and the browsers take a finger that moves this far
  // for the start of a scroll.
  static constexpr double kTapMostTravel = 10;

  // A finger touched, or moved, or left the screen at `microseconds` (any steady clock);
  // `cancelled` when the browser took it away (no tap then).
  void Down(long id, SurfacePoint at, std::uint64_t microseconds);
  void Move(long id, SurfacePoint at, Gain gain);
  void Up(long id, std::uint64_t microseconds, bool cancelled = false);

  // Whether a tap is a click now: at the title and the game-over wait, not during a race.
  void SetTapsClick(bool on) { taps_click_ = on; }
  // The game set its driver's position: the pointer goes there, as a real mouse's would.
  void MoveTo(ScreenPixel at);

  ScreenPixel at() const;
  // Whether the pointer moved since the last call.
  bool TakeMoved();
  // Whether a tap was made since the last call.
  bool TakeTap();

 private:
  struct Finger {
    long id = 0;
    SurfacePoint at;
  };
  Finger* Find(long id);

  std::vector<Finger> fingers_;  // every finger down, the steering one first
  // The steering finger may still be a tap: it touched an empty screen while taps counted, and has
  // stayed within the tap's travel of where it touched then, at that moment.
  bool steering_tap_ = false;
  SurfacePoint tap_from_;
  std::uint64_t tap_since_ = 0;
  bool taps_click_ = true;
  double x_ = 0, y_ = 0;
  bool moved_ = false;
  bool tapped_ = false;
};

}  // namespace ravonik
