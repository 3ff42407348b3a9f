// The whole program over a platform: start-up, the game, and its end as an exit status.
#pragma once

#include <vector>

#include "platform/display.h"
#include "platform/platform.h"

namespace ravonik {

class GameObserver;

struct ProgramOptions {
  // The display driver image registered at start-up; the program's own unless a test damages it.
  DriverImage driver = Svga256DriverImage();
  // The game's observers, told in this order.
  std::vector<GameObserver*> observers = {};
};

// Runs the game until it ends and returns the exit status; never calls exit().
int RunProgram(Platform& platform, ProgramOptions options = {});

}  // namespace ravonik
