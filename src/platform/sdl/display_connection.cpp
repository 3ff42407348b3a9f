// What a lost display means to the game, and how each window system shows the loss.
//
// X11: SDL talks to the X server through Xlib. When the server goes away, Xlib's own handling
// prints "X connection to :N broken" and ends the process at once with status 1, in the middle of
// whatever the game was doing, so that nothing after it runs: no trace or recording is finished.
// Here both of Xlib's steps are replaced for the window's connection: the loss is noted and the
// failed call returns.
//
// Wayland: when the compositor goes away, SDL's next look at its events reads the end of the
// socket, libwayland marks the connection failed (wl_display_get_error), and SDL sends a quit
// event, which would read as the player closing the window. The connection's error is looked at
// before any event is handled, so the quit is never seen.
//
// Either way the game ends at the window layer's next look at its events, the same way.
#include "platform/sdl/display_connection.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <string_view>

#if defined(SDL_VIDEO_DRIVER_WAYLAND)
#include <wayland-client-core.h>
#endif

#include "platform/program_end.h"
#include "platform/terminal_console.h"

namespace ravonik {
namespace {

std::atomic<bool> lost{false};
bool reported = false;
// "X display :1", "Wayland display wayland-0": the display as the one who started the game named it.
std::string lost_display;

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

void WatchX11(const SDL_SysWMinfo& info) {
  Display* display = info.info.x11.display;
  if (display == watched) return;
  const char* name = XDisplayString(display);
  lost_display = std::string("X display ") + (name ? name : "");
  watched = display;
  const XIOErrorHandler before = XSetIOErrorHandler(OnConnectionLost);
  if (before != OnConnectionLost) previous_handler = before;
  XSetIOErrorExitHandler(display, ReturnToTheFailedCall, nullptr);
}

#endif

#if defined(SDL_VIDEO_DRIVER_WAYLAND)

wl_display* watched_wayland = nullptr;

// The socket's name as libwayland finds it: WAYLAND_DISPLAY, or its default.
std::string WaylandDisplayName() {
  const char* name = std::getenv("WAYLAND_DISPLAY");
  return name && *name ? name : "wayland-0";
}

// A failed connection stays failed: once an error is set, every later call on it fails too.
void LookAtWayland() {
  if (watched_wayland && !lost && wl_display_get_error(watched_wayland) != 0) lost = true;
}

#else

void LookAtWayland() {}

#endif

}  // namespace

void WatchDisplayConnection(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info)) return;
#if defined(SDL_VIDEO_DRIVER_X11)
  if (info.subsystem == SDL_SYSWM_X11) WatchX11(info);
#endif
#if defined(SDL_VIDEO_DRIVER_WAYLAND)
  if (info.subsystem == SDL_SYSWM_WAYLAND) {
    watched_wayland = info.info.wl.display;
    lost_display = "Wayland display " + WaylandDisplayName();
  }
#endif
}

bool DisplayLost() {
  LookAtWayland();
  return lost;
}

void EndIfDisplayLost() {
  if (!DisplayLost()) return;
  if (!reported) {
    reported = true;
    TerminalConsole::WriteAll(2, "lost the window: the connection to the " + lost_display + " is broken\n");
  }
  EndProgram(kDisplayLostStatus);
}

}  // namespace ravonik
