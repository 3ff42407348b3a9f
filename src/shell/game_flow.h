// The game flow: one loop over explicit states, from the title to the end of the program.
#pragma once

#include <cstdint>

#include "race/game.h"

namespace ravonik {

enum class FlowState { Title, GameStart, RoundStart, Racing, CrashSequence, GameOver, Quit };

// Each curtain step is held this long in a window, so the wipe is seen.
constexpr std::uint64_t kCurtainStepMicroseconds = 2'000;

// A new game: lives, score and clock reset, the panel drawn afresh.
void GameStart(Game& g);
// The grey curtain over the road and the wait: left starts a game, right quits.
FlowState GameOver(Game& g);
// Runs the states one after another until the program ends; never returns.
[[noreturn]] void RunGameFlow(Game& g);

}  // namespace ravonik
