// The mouse driver over a backend's pointer: held buttons, positions in the driver's coordinates,
// a set position, reset, and a closed window; and the window's pointer state it reads.
#include "platform/driver_mouse.h"

#include <gtest/gtest.h>

#include "platform/sdl/window_pointer.h"

namespace ravonik {
namespace {

MouseRegisters Read(DriverMouse& driver, const PointerSample& pointer) {
  MouseRegisters regs;
  regs.ax = kMouseRead;
  driver.Read(pointer, regs);
  return regs;
}

PointerSample At(int x, int y, std::uint16_t buttons = 0, bool moved = false) {
  return {{x, y}, buttons, moved, false};
}

// Every driver position, and positions beyond the driver's range that a script may name, go to a
// pixel and come back unchanged.
TEST(DriverMouse, PixelsAndDriverPositionsAreInverses) {
  for (int y = 0; y < 480; ++y) ASSERT_EQ(PixelToDriver({5, y}).y, y * 200 / 480);
  for (std::uint32_t y = 0; y <= 0xFFFF; ++y) {
    const DriverPoint at{static_cast<std::uint16_t>(y), static_cast<std::uint16_t>(y)};
    ASSERT_EQ(PixelToDriver(DriverToPixel(at)), at) << y;
  }
  // The first row reported as a position is the one the driver maps it to.
  EXPECT_EQ(DriverToPixel({0, 1}).y, 3);
  EXPECT_EQ(DriverToPixel({0, 199}).y, 478);
}

TEST(DriverMouse, ReadsHeldButtonsAndPosition) {
  DriverMouse driver;
  MouseRegisters regs = Read(driver, {});
  EXPECT_EQ(regs.bx, 0);
  EXPECT_EQ(regs.cx, 0);
  EXPECT_EQ(regs.dx, 0);
  regs = Read(driver, At(100, 120, kLeftButton | kMiddleButton, true));
  EXPECT_EQ(regs.bx, kLeftButton | kMiddleButton);
  EXPECT_EQ(regs.cx, 100);
  EXPECT_EQ(regs.dx, 50);
  // The button word goes through whole: the game itself takes its low byte.
  EXPECT_EQ(Read(driver, At(0, 0, 0x300)).bx, 0x300);
}

TEST(DriverMouse, SetPositionHoldsUntilThePointerMoves) {
  DriverMouse driver;
  Read(driver, At(10, 48, 0, true));
  driver.SetPosition(320, 168);
  for (int i = 0; i < 3; ++i) {
    const MouseRegisters regs = Read(driver, At(10, 48));
    EXPECT_EQ(regs.cx, 320);
    EXPECT_EQ(regs.dx, 168);
  }
  // Motion continues from the pointer.
  MouseRegisters regs = Read(driver, At(321, 404, 0, true));
  EXPECT_EQ(regs.cx, 321);
  EXPECT_EQ(regs.dx, 168);
  // A position outside the driver's range is reported exactly, and a reset forgets it.
  driver.SetPosition(1000, 500);
  regs = Read(driver, At(321, 404));
  EXPECT_EQ(regs.cx, 1000);
  EXPECT_EQ(regs.dx, 500);
  regs.ax = kMouseReset;
  driver.Reset(regs);
  EXPECT_EQ(regs.ax, 0xFFFF);
  EXPECT_EQ(regs.bx, 3);
  regs = Read(driver, At(321, 404));
  EXPECT_EQ(regs.cx, 321);
}

TEST(DriverMouse, ClosedWindowReadsAsTheRightButtonAlone) {
  DriverMouse driver;
  PointerSample closed = At(5, 5, kLeftButton | kMiddleButton);
  closed.window_closed = true;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Read(driver, closed).bx, kRightButton);
}

TEST(WindowPointer, KeepsHeldButtonsAndMovesForTheNextRead) {
  WindowPointer pointer;
  EXPECT_EQ(pointer.Read(), PointerSample{});
  pointer.Moved({100, 120});
  pointer.Button(kLeftButton, true);
  pointer.Button(kMiddleButton, true);
  EXPECT_TRUE(pointer.ChangedSinceRead());
  EXPECT_EQ(pointer.Read(), At(100, 120, kLeftButton | kMiddleButton, true));
  EXPECT_FALSE(pointer.ChangedSinceRead());
  // Held buttons are reported again at every read; the move only once.
  EXPECT_EQ(pointer.Read(), At(100, 120, kLeftButton | kMiddleButton));
  pointer.Button(kLeftButton, false);
  pointer.Button(kRightButton, true);
  EXPECT_EQ(pointer.Read().buttons, kRightButton | kMiddleButton);
  // A press and release between two reads is not seen.
  pointer.Button(kLeftButton, true);
  pointer.Button(kLeftButton, false);
  EXPECT_EQ(pointer.Read().buttons, kRightButton | kMiddleButton);
  // The pointer arriving where a set position put it is no move of the user's, nor is a motion
  // to the pixel it is on.
  pointer.Warped({320, 404});
  pointer.Moved({320, 404});
  EXPECT_EQ(pointer.Read(), At(320, 404, kRightButton | kMiddleButton));
  pointer.Closed();
  EXPECT_TRUE(pointer.ChangedSinceRead());
  EXPECT_TRUE(pointer.Read().window_closed);
}

// A set position through the window: held while the pointer only arrives there, given up when the
// user moves it.
TEST(WindowPointer, ASetPositionLastsUntilTheUserMoves) {
  WindowPointer pointer;
  DriverMouse driver;
  pointer.Moved({10, 20});
  Read(driver, pointer.Read());
  driver.SetPosition(320, 168);
  pointer.Warped(DriverToPixel({320, 168}));
  EXPECT_EQ(Read(driver, pointer.Read()).cx, 320);
  pointer.Moved({321, 404});
  const MouseRegisters regs = Read(driver, pointer.Read());
  EXPECT_EQ(regs.cx, 321);
  EXPECT_EQ(regs.dx, 168);
}

}  // namespace
}  // namespace ravonik
