// The mouse driver calls through the shared register record, and the rounded-quotient bit test.
#include "input/mouse.h"

#include <gtest/gtest.h>

#include <cmath>

#include "support/fixtures.h"

namespace ravonik {
namespace {

// Checks BitTest, which finds a bit from rounded quotients, against plain shifts, and then the
// driver calls that fill the button byte BitTest reads. The driver tests queue mouse states and
// read them back through one register record, whose words persist between calls.
TEST(BitTest, MatchesPlainBitArithmeticForEveryByteAndBit) {
  for (int v = 0; v < 256; ++v)
    for (int n = 0; n < 8; ++n)
      ASSERT_EQ(BitTest(static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(n)), (v >> n) & 1)
          << "value " << v << " bit " << n;
}

TEST(BitTest, TheHalvesThatDecide) {
  struct Case {
    int value, n, bit;
  } cases[] = {{1, 0, 1}, {2, 0, 0}, {2, 1, 1}, {3, 1, 1}, {128, 7, 1}, {127, 7, 0}, {0, 3, 0}, {255, 5, 1}};
  for (const Case& c : cases)
    EXPECT_EQ(BitTest(static_cast<std::uint8_t>(c.value), static_cast<std::uint8_t>(c.n)), c.bit)
        << c.value << " bit " << c.n;
  EXPECT_EQ(RoundHalfAway(0.5), 1.0);
  EXPECT_EQ(RoundHalfAway(1.5), 2.0);
}

// The same sum with halves rounded to even, as the default floating-point rounding does.
int BitTestRoundingToEven(int value, int n) {
  // For value 1, bit 0, rounding halves away gives R(1/2) - R(1/4) - ... = 1 - 0 = 1. Here
  // nearbyint(0.5) is 0, so the bit is lost.
  int result = static_cast<int>(std::nearbyint(value / std::ldexp(1.0, n + 1)));
  for (int k = n + 2; k <= 8; ++k) result -= static_cast<int>(std::nearbyint(value / std::ldexp(1.0, k)));
  return result & 0xFF;
}

TEST(BitTest, RoundingHalvesToEvenWouldGiveWrongBits) {
  int wrong = 0;
  for (int v = 0; v < 256; ++v)
    for (int n = 0; n < 8; ++n) wrong += BitTestRoundingToEven(v, n) != ((v >> n) & 1);
  EXPECT_GT(wrong, 0);
  EXPECT_EQ(BitTestRoundingToEven(1, 0), 0);  // R(1/2) would be 0: the left button lost
}

struct Driver : ::testing::Test {
  testing::HeadlessWorld world{{.seed = 1}, false};
  MouseDriver mouse{*world.platform};
};

TEST_F(Driver, ReadTakesTheLowByteOfTheButtonWordAndThePosition) {
  world.PushMouse(kLeftButton | kRightButton, 639, 199, 1);
  world.PushMouse(kMiddleButton, 0, 0, 1);
  MouseState a = mouse.MouseRead();
  EXPECT_EQ(a.Buttons, 3);
  EXPECT_EQ(a.X, 639);
  EXPECT_EQ(a.Y, 199);
  EXPECT_EQ(mouse.registers().ax, kMouseRead);
  MouseState b = mouse.MouseRead();
  // Only the middle button is down, so neither the left nor the right bit may be set.
  EXPECT_EQ(BitTest(b.Buttons, 0), 0);
  EXPECT_EQ(BitTest(b.Buttons, 1), 0);
}

TEST_F(Driver, SetPositionIsReportedUntilTheMouseMoves) {
  // This state lasts three reads. The first gives 10; the next two still belong to it, so the set
  // position holds; the fourth takes the state at 11, 21.
  world.PushMouse(0, 10, 20, 3);
  world.PushMouse(0, 11, 21, 1);
  EXPECT_EQ(mouse.MouseRead().X, 10);
  mouse.MouseSetPosition(320, 168);
  EXPECT_EQ(mouse.registers().ax, kMouseSetPosition);
  const MouseState held = mouse.MouseRead();
  EXPECT_EQ(held.X, 320);
  EXPECT_EQ(held.Y, 168);
  EXPECT_EQ(mouse.MouseRead().X, 320);
  const MouseState moved = mouse.MouseRead();
  EXPECT_EQ(moved.X, 11);
  EXPECT_EQ(moved.Y, 21);
}

TEST_F(Driver, TheRecordKeepsWordsTheGameDoesNotWrite) {
  world.PushMouse(kLeftButton, 5, 6, 1);
  mouse.MouseSetPosition(1, 2);
  mouse.MouseReset();
  // Reset left its results; the position words keep what set-position put there.
  EXPECT_EQ(mouse.registers().ax, 0xFFFF);
  // By mouse driver convention, reset returns FFFF in ax when a driver is present and the number
  // of buttons in bx.
  EXPECT_EQ(mouse.registers().bx, 3);
  EXPECT_EQ(mouse.registers().cx, 1);
  EXPECT_EQ(mouse.registers().dx, 2);
  // Reset does not use up the queued state, so the press is still there to read.
  EXPECT_EQ(mouse.MouseRead().Buttons, kLeftButton);
}

}  // namespace
}  // namespace ravonik
