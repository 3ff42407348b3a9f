// The game flow: one loop over explicit states, from the title to the end of the program.
#pragma once

#include <cstdint>

#include "race/game.h"

namespace ravonik {

// Each curtain step is held this long in a window, so the wipe is seen.
constexpr std::uint64_t kCurtainStepMicroseconds = 2'000;

// The new panel stays this long before the first frame. A player's click lasts about a tenth of a
// second, and the game reads held buttons: without this moment the click that started a game would
// still be down at the first frame's button test and end the game at once. A button held through
// it still counts there, as a held button always does.
constexpr unsigned kGameStartSettleMilliseconds = 250;

// A new game: lives, score and clock reset, the panel drawn afresh, a moment for the button to rise.
void GameStart(Game& g);
// The grey curtain over the road and the wait: left starts a game, right quits.
FlowState GameOver(Game& g);
// Runs the states one after another until the program ends; never returns.
[[noreturn]] void RunGameFlow(Game& g);

}  // namespace ravonik
