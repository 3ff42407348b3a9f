// Runs the program: start-up, then the game flow, until an end carries out its exit status.
#include "shell/program.h"

#include <memory>

#include "platform/program_end.h"
#include "race/game.h"
#include "shell/game_flow.h"
#include "shell/startup.h"

namespace ravonik {

int RunProgram(Platform& platform, ProgramOptions options) {
  // All game state starts at zero for every run.
  auto game = std::make_unique<Game>(platform);
  game->observer = options.observer;
  try {
    StartUp(*game, options);
    RunGameFlow(*game);
  } catch (const ProgramEnd& end) {
    return end.status;
  }
}

}  // namespace ravonik
