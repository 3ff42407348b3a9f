// The heads-up display: life icons, the panel with its labels and numbers, and the gear dial.
#pragma once

#include <cstdint>

#include "race/game.h"

namespace ravonik {

constexpr int kScoreRow = 404;
constexpr int kClockRow = 390;
constexpr int kScoreColour = 8;
constexpr int kClockColour = 7;

// The three life icons in their colours and the black panel with its frames and labels; leaves
// the solid black fill that every bar of the race relies on.
void DrawHud(Game& g);
// The value's decimal text at (515, y); colour 0 erases the same text drawn earlier.
void DrawNumber(Game& g, std::int16_t value, int y, int colour);
// Plots the non-zero pixels of the gear's dial over whatever dial is there.
void DrawGearDial(Game& g, int gear);
// Redraws life icon n (1..3) in greys.
void GreyIcon(Game& g, int n);
// The grey a life icon pixel of value v (0..255) turns into: 32 - v/16 rounded to the nearest
// whole number, halves up, which is (520 - v) / 16 in whole numbers.
constexpr int GreyColour(int v) {
  return (520 - v) / 16;
}

}  // namespace ravonik
