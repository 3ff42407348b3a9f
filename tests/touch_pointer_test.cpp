// Fingers as the mouse: touchpad movement, the screen's edges, a second finger, and taps.
#include "platform/touch_pointer.h"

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
  touch.Down(7, {300, 200});
  touch.Move(7, {300 + 144, 200 - 144}, kGain);
  EXPECT_EQ(touch.at(), (ScreenPixel{639, 0}));
  EXPECT_TRUE(touch.TakeMoved());
  EXPECT_FALSE(touch.TakeMoved());
}

TEST(TouchPointer, MovesByTheFingersMovementNotToItsPlace) {
  TouchPointer touch;
  touch.MoveTo({320, 404});
  // Wherever the finger lands, the pointer stays where the game put it until the finger moves.
  touch.Down(1, {350, 20});
  EXPECT_EQ(touch.at(), (ScreenPixel{320, 404}));
  EXPECT_FALSE(touch.TakeMoved());
  touch.Move(1, {359, 17}, kGain);  // 9 right (40 columns), 3 up (10 rows)
  EXPECT_EQ(touch.at(), (ScreenPixel{360, 394}));
  // Lifted and put down elsewhere: the pointer goes on from where it was.
  touch.Up(1);
  touch.Down(2, {10, 300});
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
    touch.Down(1, {100, 100});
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
  touch.Down(1, {100, 100});
  touch.Down(2, {200, 100});
  touch.Move(2, {250, 150}, kGain);
  EXPECT_EQ(touch.at(), (ScreenPixel{320, 300}));
  EXPECT_FALSE(touch.TakeMoved());
  touch.Up(1);
  // The second steers on from where it is now, with no jump.
  EXPECT_EQ(touch.at(), (ScreenPixel{320, 300}));
  touch.Move(2, {259, 150}, kGain);
  EXPECT_EQ(touch.at(), (ScreenPixel{360, 300}));
  // A finger the pointer never heard of goes unnoticed.
  touch.Move(9, {0, 0}, kGain);
  touch.Up(9);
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
    touch.Down(3, {10, 10});
    touch.Move(3, {30, 10}, kGain);
    touch.SetTapsClick(c.at_up);
    touch.Up(3, c.cancelled);
    EXPECT_EQ(touch.TakeTap(), c.tap) << c.what;
    EXPECT_FALSE(touch.TakeTap()) << c.what;
  }
}

TEST(TouchPointer, TwoFingersTapOnce) {
  TouchPointer touch;
  touch.Down(1, {10, 10});
  touch.Down(2, {40, 10});
  touch.Up(1);
  EXPECT_TRUE(touch.TakeTap());
  touch.Up(2);
  EXPECT_FALSE(touch.TakeTap());
}

}  // namespace
}  // namespace ravonik
