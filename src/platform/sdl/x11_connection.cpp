// SDL talks to the X server through Xlib. When the server goes away, Xlib's own handling prints
// "X connection to :N broken" and ends the process at once with status 1, in the middle of
// whatever the game was doing, so that nothing after it runs: no trace or recording is finished.
// Here both of Xlib's steps are replaced for the window's connection: the loss is noted and the
// failed call returns, and the game ends at the window layer's next look at its events.
#include "platform/sdl/x11_connection.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <atomic>
#include <string>
#include <string_view>

#include "platform/program_end.h"
#include "platform/terminal_console.h"

namespace ravonik {
namespace {

std::atomic<bool> lost{false};
bool reported = false;
std::string lost_display_name;

#if defined(SDL_VIDEO_DRIVER_X11)

Display* watched = nullptr;
// The handler that was there before, for connections other than the window's (SDL opens a
// second one of its own).
XIOErrorHandler previous_handler = nullptr;

int OnConnectionLost(Display* display) {
  if (display != watched) return previous_handler ? previous_handler(display) : 0;
  lost = true;
  return 0;
}

// Called by Xlib after OnConnectionLost; returning lets the failed call return.
void ReturnToTheFailedCall(Display*, void*) {}

#endif

}  // namespace

void WatchX11Connection(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  Display* display = info.info.x11.display;
  if (display == watched) return;
  const char* name = XDisplayString(display);
  lost_display_name = name ? name : "";
  watched = display;
  const XIOErrorHandler before = XSetIOErrorHandler(OnConnectionLost);
  if (before != OnConnectionLost) previous_handler = before;
  XSetIOErrorExitHandler(display, ReturnToTheFailedCall, nullptr);
#else
  (void)window;
#endif
}

bool DisplayLost() {
  return lost;
}

void EndIfDisplayLost() {
  if (!lost) return;
  if (!reported) {
    reported = true;
    TerminalConsole::WriteAll(
        2, "lost the window: the connection to the X display " + lost_display_name + " is broken\n");
  }
  EndProgram(kDisplayLostStatus);
}

}  // namespace ravonik
