// The mouse driver's functions over a backend's pointer.
#include "platform/driver_mouse.h"

#include "platform/display.h"

namespace ravonik {

// Converts between screen pixels and the driver's coarser rows, and answers each read from the
// pointer's pixel unless an earlier set position still overrides it.
DriverPoint PixelToDriver(ScreenPixel at) {
  return {static_cast<std::uint16_t>(at.x), static_cast<std::uint16_t>(at.y * kDriverRows / kScreenHeight)};
}

ScreenPixel DriverToPixel(DriverPoint at) {
  // Rounds up, so driver row 1 gives 679 / 200 = 3, the first pixel row that maps back to 1.
  return {at.x, (at.y * kScreenHeight + kDriverRows - 1) / kDriverRows};
}

void DriverMouse::Reset(MouseRegisters& regs) {
  set_position_.reset();
  regs.ax = 0xFFFF;  // driver installed
  regs.bx = 3;       // three buttons
}

void DriverMouse::SetPosition(std::uint16_t x, std::uint16_t y) {
  set_position_ = DriverPoint{x, y};
}

void DriverMouse::Read(const PointerSample& pointer, MouseRegisters& regs) {
  // Must come before the position is chosen, so a read that reports movement already returns the
  // real pointer.
  if (pointer.moved) set_position_.reset();
  const DriverPoint at = set_position_.value_or(PixelToDriver(pointer.at));
  regs.bx = pointer.window_closed ? kRightButton : pointer.buttons;
  regs.cx = at.x;
  regs.dx = at.y;
}

}  // namespace ravonik
