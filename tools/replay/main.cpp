// ravonik-replay: the game with its mouse driven by a script, or its real mouse recorded as one.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "replay.h"

#ifdef RAVONIK_REPLAY_WINDOW
#include "platform/sdl/sdl_backend.h"
#endif

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  const std::vector<std::string> args(argv + 1, argv + argc);
  ravonik::replay::WindowFactory make_window;
#ifdef RAVONIK_REPLAY_WINDOW
  make_window = [] { return std::unique_ptr<ravonik::Backend>(std::make_unique<ravonik::SdlBackend>()); };
#endif
  try {
    return ravonik::replay::ReplayMain(args, {std::cout, std::cerr, make_window, &std::cin});
  } catch (const std::exception& e) {
    std::cout.flush();
    std::cerr << "ravonik-replay: " << e.what() << "\n";
    return ravonik::replay::kToolFailure;
  }
}
