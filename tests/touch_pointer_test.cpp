// Fingers as the mouse: touchpad movement, the screen's edges, a second finger, and taps: short,
// still, and made by the finger that touched first.
#include "platform/web/touch_pointer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ravonik {
namespace {

// A picture shown 384 CSS pixels wide: the road is 144 wide there.
constexpr double kPictureWidth = 384;
const TouchPointer::Gain kGain = TouchPointer::GainFor(kPictureWidth);

TEST(TouchPointer, AStrokeAcrossTheRoadAsShownCrossesTheWholeRoadAndAllGears) {
  EXPECT_DOUBLE_EQ(kGain.x, 640.0 / 144);
  EXPECT_DOUBLE_EQ(kGain.y, 480.0 / 144);
  TouchPointer touch;
  touch.MoveTo({0, 479});
  touch.Down(7, {300, 200}, 0);
  touch.Move(7, {300 + 144, 200 - 144}, kGain);
  EXPECT_EQ(touch.at(), (ScreenPixel{639, 0}));
  EXPECT_TRUE(touch.TakeMoved());
  EXPECT_FALSE(touch.TakeMoved());
}

TEST(TouchPointer, MovesByTheFingersMovementNotToItsPlace) {
  TouchPointer touch;
  touch.MoveTo({320, 404});
  // Wherever the finger lands, the pointer stays where the game put it until the finger moves.
  touch.Down(1, {350, 20}, 0);
  EXPECT_EQ(touch.at(), (ScreenPixel{320, 404}));
  EXPECT_FALSE(touch.TakeMoved());
  touch.Move(1, {359, 17}, kGain);  // 9 right (40 columns), 3 up (10 rows)
  EXPECT_EQ(touch.at(), (ScreenPixel{360, 394}));
  // Lifted and put down elsewhere: the pointer goes on from where it was.
  touch.Up(1, 100'000);
  touch.Down(2, {10, 300}, 0);
  touch.Move(2, {1, 300}, kGain);
  EXPECT_EQ(touch.at(), (ScreenPixel{320, 394}));
}

TEST(TouchPointer, StopsAtTheScreensEdgesAndKeepsNothingPastThem) {
  struct Case {
    std::string what;
    SurfacePoint push, back;
    ScreenPixel at_edge, after_back;
  };
  const std::vector<Case> cases = {
      {"left kerb", {-500, 0}, {9, 0}, {0, 300}, {40, 300}},
      {"right kerb", {500, 0}, {-9, 0}, {639, 300}, {599, 300}},
      {"top gear", {0, -500}, {0, 3}, {320, 0}, {320, 10}},
      {"bottom gear", {0, 500}, {0, -3}, {320, 479}, {320, 469}},
  };
  for (const Case& c : cases) {
    TouchPointer touch;
    touch.MoveTo({320, 300});
    touch.Down(1, {100, 100}, 0);
    touch.Move(1, {100 + c.push.x, 100 + c.push.y}, kGain);
    EXPECT_EQ(touch.at(), c.at_edge) << c.what;
    touch.Move(1, {100 + c.push.x + c.back.x, 100 + c.push.y + c.back.y}, kGain);
    EXPECT_EQ(touch.at(), c.after_back) << c.what;
  }
}

TEST(TouchPointer, ASecondFingerMovesNothingAndSteersOnWhenTheFirstIsLifted) {
  TouchPointer touch;
  touch.SetTapsClick(false);
  touch.MoveTo({320, 300});
  touch.Down(1, {100, 100}, 0);
  touch.Down(2, {200, 100}, 0);
  touch.Move(2, {250, 150}, kGain);
  EXPECT_EQ(touch.at(), (ScreenPixel{320, 300}));
  EXPECT_FALSE(touch.TakeMoved());
  touch.Up(1, 100'000);
  // The second steers on from where it is now, with no jump.
  EXPECT_EQ(touch.at(), (ScreenPixel{320, 300}));
  touch.Move(2, {259, 150}, kGain);
  EXPECT_EQ(touch.at(), (ScreenPixel{360, 300}));
  // A finger the pointer never heard of goes unnoticed.
  touch.Move(9, {0, 0}, kGain);
  touch.Up(9, 100'000);
  EXPECT_EQ(touch.at(), (ScreenPixel{360, 300}));
}

TEST(TouchPointer, ATapClicksOnlyWhenItTouchedAndLiftedWhileTapsCount) {
  struct Case {
    std::string what;
    bool at_down, at_up;
    bool cancelled;
    bool tap;
  };
  const std::vector<Case> cases = {
      {"at the title", true, true, false, true},
      {"in a race", false, false, false, false},
      // Racing into game over with the thumb down, then lifting it, starts no game by itself.
      {"down in the race, up at game over", false, true, false, false},
      {"down at the title, up in the race", true, false, false, false},
      {"taken away by the browser", true, true, true, false},
  };
  for (const Case& c : cases) {
    TouchPointer touch;
    touch.SetTapsClick(c.at_down);
    touch.Down(3, {10, 10}, 0);
    touch.Move(3, {15, 10}, kGain);
    touch.SetTapsClick(c.at_up);
    touch.Up(3, 100'000, c.cancelled);
    EXPECT_EQ(touch.TakeTap(), c.tap) << c.what;
    EXPECT_FALSE(touch.TakeTap()) << c.what;
  }
}

TEST(TouchPointer, TwoFingersTapOnce) {
  TouchPointer touch;
  touch.Down(1, {10, 10}, 0);
  touch.Down(2, {40, 10}, 0);
  touch.Up(1, 100'000);
  EXPECT_TRUE(touch.TakeTap());
  touch.Up(2, 100'000);
  EXPECT_FALSE(touch.TakeTap());
}

// A tap's two bounds, each side of the line: how long the finger stayed, and how far it strayed
// from where it touched at any moment (a stroke that comes back is no tap).
TEST(TouchPointer, OnlyAShortStillTouchIsATap) {
  struct Case {
    std::string what;
    std::vector<SurfacePoint> path;  // where the finger moves after touching at (100, 100)
    std::uint64_t lifted_after;      // microseconds
    bool tap;
  };
  const std::vector<Case> cases = {
      {"still and quick", {}, 80'000, true},
      {"just under half a second", {}, TouchPointer::kTapMostMicroseconds - 1, true},
      {"half a second: a long press", {}, TouchPointer::kTapMostMicroseconds, false},
      {"a two-second press", {}, 2'000'000, false},
      {"a fingertip's roll", {{103, 102}, {106, 107}}, 80'000, true},
      {"strayed just under the bound", {{109.9, 100}}, 80'000, true},
      {"strayed to the bound", {{110, 100}}, 80'000, false},
      {"strayed the bound diagonally", {{108, 106}}, 80'000, false},
      {"a swipe", {{130, 100}, {200, 100}}, 150'000, false},
      {"a swipe that comes back", {{100, 140}, {100, 100}}, 150'000, false},
  };
  for (const Case& c : cases) {
    TouchPointer touch;
    touch.Down(4, {100, 100}, 1'000'000);
    for (const SurfacePoint& at : c.path) touch.Move(4, at, kGain);
    touch.Up(4, 1'000'000 + c.lifted_after);
    EXPECT_EQ(touch.TakeTap(), c.tap) << c.what;
  }
}

// Only the finger that touched an empty screen can tap, whatever the order the others come and go
// in: a finger put down while another is on the screen never taps, even once it steers.
TEST(TouchPointer, AFingerPutDownWhileAnotherIsOnTheScreenNeverTaps) {
  struct Case {
    std::string what;
    std::string steps;  // "d1" puts finger 1 down, "u1" lifts it, "s1" swipes it
    int taps;
  };
  const std::vector<Case> cases = {
      {"the first lifted first", "d1 d2 u1 u2", 1},
      {"the second lifted first", "d1 d2 u2 u1", 1},
      {"the first swiped, then lifted first", "d1 s1 d2 u1 u2", 0},
      {"the first swiped, the second lifted first", "d1 s1 d2 u2 u1", 0},
      {"three, lifted in the order put down", "d1 s1 d2 d3 u1 u2 u3", 0},
      {"three, lifted the other way", "d1 s1 d2 d3 u3 u2 u1", 0},
      {"three, the middle one first", "d1 s1 d2 d3 u2 u1 u3", 0},
      {"the second steering, a third put down and lifted", "d1 s1 d2 u1 d3 u3 u2", 0},
      {"a fresh touch after all are lifted", "d1 s1 d2 u1 u2 d3 u3", 1},
  };
  for (const Case& c : cases) {
    TouchPointer touch;
    int taps = 0;
    std::uint64_t now = 0;
    for (std::size_t i = 0; i + 1 < c.steps.size(); i += 3) {
      const long id = c.steps[i + 1] - '0';
      now += 10'000;
      if (c.steps[i] == 'd') touch.Down(id, {50.0 * id, 100}, now);
      if (c.steps[i] == 's') touch.Move(id, {50.0 * id + 60, 100}, kGain);
      if (c.steps[i] == 'u') touch.Up(id, now);
      taps += touch.TakeTap() ? 1 : 0;
    }
    EXPECT_EQ(taps, c.taps) << c.what;
  }
}

}  // namespace
}  // namespace ravonik
