// Mouse driver functions 0, 3 and 4, and the rounded-quotient bit test.
#include "input/mouse.h"

#include <cmath>

namespace ravonik {

void MouseDriver::MouseReset() {
  regs_.ax = kMouseReset;
  platform_.MouseInterrupt(regs_);
}

void MouseDriver::MouseSetPosition(std::uint16_t x, std::uint16_t y) {
  regs_.ax = kMouseSetPosition;
  regs_.cx = x;
  regs_.dx = y;
  platform_.MouseInterrupt(regs_);
}

MouseState MouseDriver::MouseRead() {
  regs_.ax = kMouseRead;
  platform_.MouseInterrupt(regs_);
  return {static_cast<std::uint8_t>(regs_.bx & 0xFF), regs_.cx, regs_.dx};
}

double RoundHalfAway(double q) {
  return std::round(q);
}

std::uint8_t BitTest(std::uint8_t value, std::uint8_t n) {
  // R(v / 2^(n+1)) minus R(v / 2^k) for k = n+2 .. 8; the sum telescopes to bit n.
  std::int32_t result = static_cast<std::int32_t>(RoundHalfAway(value / std::ldexp(1.0, n + 1)));
  for (int k = n + 2; k <= 8; ++k)
    result -= static_cast<std::int32_t>(RoundHalfAway(value / std::ldexp(1.0, k)));
  return static_cast<std::uint8_t>(result & 0xFF);
}

}  // namespace ravonik
