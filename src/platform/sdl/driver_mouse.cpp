// The mouse driver's functions over the state the window's events keep.
#include "platform/sdl/driver_mouse.h"

namespace ravonik {

// Merges window events and positions set by the game into the registers a read returns. Events
// update the state and raise changed_, which Read clears. A set position hides the tracked one
// until Moved brings a different point or Reset drops it.
void DriverMouse::Moved(DriverPoint at) {
  if (at == position_) return;
  position_ = at;
  changed_ = true;
  if (set_position_ && *set_position_ != at) set_position_.reset();
}

void DriverMouse::Button(std::uint8_t bit, bool down) {
  const std::uint8_t before = held_;
  if (down)
    held_ |= bit;
  else
    held_ &= static_cast<std::uint8_t>(~bit);
  if (held_ != before) changed_ = true;
}

void DriverMouse::CloseRequested() {
  close_requested_ = true;
  changed_ = true;
}

void DriverMouse::Reset(MouseRegisters& regs) {
  set_position_.reset();
  regs.ax = 0xFFFF;  // driver installed
  regs.bx = 3;       // three buttons
}

void DriverMouse::SetPosition(std::uint16_t x, std::uint16_t y) {
  set_position_ = DriverPoint{x, y};
}

void DriverMouse::Read(MouseRegisters& regs) {
  // A close request outranks the held buttons and is not cleared by Reset, so it shows in every
  // later read.
  const std::uint8_t buttons = close_requested_ ? kDriverRight : held_;
  changed_ = false;
  const DriverPoint at = set_position_.value_or(position_);
  regs.bx = buttons;
  regs.cx = at.x;
  regs.dx = at.y;
}

}  // namespace ravonik
