// The rules at the end of a frame: collisions, the bonus, the clock; and the crash.
#pragma once

#include <cstdint>

#include "race/game.h"

namespace ravonik {

constexpr std::int16_t kClockPeriod = 3000;
constexpr int kBonusPoints = 100;

// Collisions, the bonus pick-up and the clock; a collision asks for the crash sequence.
FlowState FrameChecks(Game& g);
// The seven crash pictures over the player's car and the lost life; then a new round or game over.
FlowState CrashSequence(Game& g);
// True when an object drawn with its top row at drawn_y and left column x touches the player's car.
bool TouchesPlayer(const Game& g, std::int16_t drawn_y, std::int16_t x);

}  // namespace ravonik
