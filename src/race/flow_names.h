// Names of the game flow's moments, as traces and messages spell them.
#pragma once

#include "race/game.h"

namespace ravonik {

// The moment's name as it is written in code: "RaceFrame", "BonusPickup", "GameOver", ...
const char* FlowStateName(FlowState state);

}  // namespace ravonik
