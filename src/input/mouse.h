// The mouse driver calls the game makes, through one shared register record, and the button test.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace ravonik {

struct MouseState {
  std::uint8_t Buttons = 0;  // bit 0 left, bit 1 right, bit 2 middle
  std::uint16_t X = 0;
  std::uint16_t Y = 0;
};

class MouseDriver {
 public:
  explicit MouseDriver(Platform& platform) : platform_(platform) {}

  void MouseReset();
  void MouseSetPosition(std::uint16_t x, std::uint16_t y);
  MouseState MouseRead();

  // The record every call goes through; the words the game does not write keep what the last
  // call left in them.
  const MouseRegisters& registers() const { return regs_; }

 private:
  Platform& platform_;
  MouseRegisters regs_{};
};

// Bit n (0..7) of value as 0 or 1, computed from rounded quotients by powers of two.
std::uint8_t BitTest(std::uint8_t value, std::uint8_t n);

// BitTest's quotient rounding: halves go away from zero.
double RoundHalfAway(double q);

}  // namespace ravonik
