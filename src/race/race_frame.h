// A round's set-up and one frame of the race.
#pragma once

#include <cstdint>

#include "race/game.h"

namespace ravonik {

// Every frame is held to this length, so the race runs at 100 frames per second and the panel's
// clock, counted in frames, counts seconds.
constexpr std::uint64_t kFramePeriodMicroseconds = 10'000;

// The lowest row an object may reach before it comes back at the top.
constexpr int kComeBackRow = 488;

void RoundStart(Game& g);
// One frame, steps in order; ends in the next frame, a crash, game over or quit.
FlowState RaceFrame(Game& g);

// The gear a mouse row chooses, compared unsigned: 160 and beyond is gear 1, 0..39 gear 5.
std::uint8_t GearFromMouseY(std::uint16_t y);
// The player's car column for a mouse column: 3/8 of it, rounded half away from zero, plus 24.
std::int16_t PlayerXFromMouseX(std::uint16_t x);
// The road-edge phase after a frame in a gear: it wraps to 0 past 9, not modulo 10.
std::uint8_t NextEdgeIndex(std::uint8_t index, std::uint8_t gear);

}  // namespace ravonik
