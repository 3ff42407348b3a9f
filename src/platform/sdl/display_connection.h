// The window's connection to its display (an X server or a Wayland compositor), and the game's end
// when the display goes away mid-game.
#pragma once

struct SDL_Window;

namespace ravonik {

// The exit status of a game whose display went away: a display failure.
constexpr int kDisplayLostStatus = 1;

// Watches the connection behind this window for its loss, on whichever of X11 and Wayland SDL
// runs it. On X11, Xlib then no longer ends the process itself at the failed call: the
// connection is marked broken and every later call on it returns at once. On Wayland, the
// connection's own error state tells once a read or write on it has failed.
void WatchDisplayConnection(SDL_Window* window);

// True once the window's display has gone away. Nothing of the window or of SDL's video may be
// freed then: SDL's teardown talks to the display again, over the lost connection (on X, over a
// second one of its own too), and was seen both to hang and to have Xlib end the process after
// all.
bool DisplayLost();

// Once the display is lost, writes one line naming it on standard error and ends the program
// with kDisplayLostStatus, like any other failure the game cannot go on from.
void EndIfDisplayLost();

}  // namespace ravonik
