// Start-up in its order, the title wait, the fatal display report and the quit path.
#include "game/startup.h"

#include <string>

#include "assets/game_images.h"
#include "assets/runtime_error.h"
#include "assets/title_screen.h"
#include "game/game_flow.h"
#include "platform/program_end.h"

namespace ravonik {

// Brings the game from a bare platform to its title screen and later ends it. StartUp runs first,
// since it opens the display and fills the images in the shared Game; Title then polls the mouse
// for the next state. Quit and FatalDisplayError leave through EndProgram, whose status RunProgram
// returns.
constexpr const char* kDriverName = "SVGA256";

int DetectSvga() {
  return 2;
}

namespace {

// One line on the text console; a line the console does not take is a run-time failure.
void WriteConsoleLine(Game& g, std::string_view line, ErrorSite site) {
  if (!g.platform.WriteConsole(line)) FatalRuntimeError(g.platform, kDiskWriteError, site);
}

}  // namespace

void FatalDisplayError(Game& g, std::string_view name) {
  const std::string message = g.gfx.GraphErrorMsg(g.gfx.GraphResult());
  WriteConsoleLine(g, std::string(name) + ": " + message + "\r\n", ErrorSite::kDisplayErrorLine);
  EndProgram(1);
}

void StartUp(Game& g, const ProgramOptions& options) {
  g.platform.Randomize();
  int driver = g.gfx.InstallUserDriver(kDriverName, DetectSvga);
  if (g.gfx.RegisterBGIdriver(options.driver) < 0) FatalDisplayError(g, kDriverName);
  // Replaces the number InstallUserDriver gave, so InitGraph detects the driver and takes its mode
  // from DetectSvga.
  driver = Detect;
  int mode = 0;
  g.gfx.InitGraph(driver, mode, "");
  // Must precede the title: it draws the sprites on the open display, then clears it.
  PrepareImages(g.platform, g.art, g.images);
  DrawTitleScreen(g.platform, g.title_band);
}

FlowState Title(Game& g) {
  g.mouse.MouseReset();
  for (;;) {
    const MouseState m = g.mouse.MouseRead();
    // Right is tested first, so both buttons together (Buttons 3) quit.
    if (BitTest(m.Buttons, 1) == 1) return FlowState::Quit;
    if (BitTest(m.Buttons, 0) == 1) return FlowState::GameStart;
  }
}

void Quit(Game& g) {
  g.Notify(FlowState::Quit);
  g.gfx.CloseGraph();
  constexpr ErrorSite kSites[] = {ErrorSite::kBannerLine1, ErrorSite::kBannerLine2, ErrorSite::kBannerLine3,
                                  ErrorSite::kBannerLine4};
  std::string_view rest = kQuitBanner;
  for (ErrorSite site : kSites) {
    // One past the line feed: 2 for the leading CR LF. kQuitBanner needs a line feed per site.
    const std::size_t end = rest.find('\n') + 1;
    WriteConsoleLine(g, rest.substr(0, end), site);
    rest.remove_prefix(end);
  }
  EndProgram(0);
}

}  // namespace ravonik
