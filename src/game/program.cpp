// Runs the program: start-up, then the game flow, until an end carries out its exit status.
#include "game/program.h"

#include <memory>

#include "game/game_flow.h"
#include "game/startup.h"
#include "platform/program_end.h"
#include "race/game.h"

namespace ravonik {

int RunProgram(Platform& platform, ProgramOptions options) {
  // All game state starts at zero for every run.
  auto game = std::make_unique<Game>(platform);
  game->observers = options.observers;
  try {
    StartUp(*game, options);
    RunGameFlow(*game);
  } catch (const ProgramEnd& end) {
    return end.status;
  }
}

}  // namespace ravonik
