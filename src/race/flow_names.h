// Names of the game flow's moments, as traces and messages spell them.
#pragma once

#include "race/game.h"

namespace ravonik {

// The name of what a race frame leads to: "RaceFrame", "CrashSequence", "RoundStart", ...
const char* RaceNextName(RaceNext next);
// The name of a game-flow event: "GameStart", "BonusPickup", "ClockExpiry", ...
const char* FlowEventName(FlowEvent event);

}  // namespace ravonik
