// Start-up in its order, the title wait, the fatal display report and the quit path.
#include "shell/startup.h"

#include <string>

#include "assets/game_images.h"
#include "assets/title_screen.h"
#include "platform/program_end.h"
#include "shell/game_flow.h"

namespace ravonik {

// Brings the game from a bare platform to its title screen, then supplies the title's wait for a
// button and the way out. StartUp registers the driver before InitGraph opens the display. A
// driver refused at registration ends the program with status 1, while Quit ends it with status 0.
constexpr const char* kDriverName = "SVGA256";

int DetectSvga() {
  return 2;
}

void FatalDisplayError(Game& g, std::string_view name) {
  const std::string message = g.gfx.GraphErrorMsg(g.gfx.GraphResult());
  g.platform.WriteConsole(std::string(name) + ": " + message + "\r\n");
  EndProgram(1);
}

void StartUp(Game& g, const ProgramOptions& options) {
  g.platform.Randomize();
  int driver = g.gfx.InstallUserDriver(kDriverName, DetectSvga);
  if (g.gfx.RegisterBGIdriver(options.driver) < 0) FatalDisplayError(g, kDriverName);
  driver = Detect;
  int mode = 0;
  g.gfx.InitGraph(driver, mode, "");
  PrepareImages(g.platform, g.art, g.images);
  DrawTitleScreen(g.platform, g.title_band);
}

FlowState Title(Game& g) {
  g.mouse.MouseReset();
  for (;;) {
    const MouseState m = g.mouse.MouseRead();
    // Bit 1 is tested first, so a read with both buttons down (Buttons is 3) quits instead of
    // starting a game.
    if (BitTest(m.Buttons, 1) == 1) return FlowState::Quit;
    if (BitTest(m.Buttons, 0) == 1) return FlowState::GameStart;
  }
}

void Quit(Game& g) {
  g.Notify(FlowState::Quit);
  g.gfx.CloseGraph();
  g.platform.WriteConsole(kQuitBanner);
  EndProgram(0);
}

}  // namespace ravonik
