// The window's connection to the X server, and its end when the server goes away mid-game.
#pragma once

struct SDL_Window;

namespace ravonik {

// The exit status of a game whose display went away: a display failure.
constexpr int kDisplayLostStatus = 1;

// Takes over the loss of the X connection behind this window, when SDL runs it on X11. Xlib then
// no longer ends the process itself at the failed call: the connection is marked broken, every
// later call on it returns at once, and DisplayLost() is true.
void WatchX11Connection(SDL_Window* window);

// True once the window's X server has gone away. Nothing of the window or of SDL's video may be
// freed then: SDL's teardown talks to the server again, over the lost connection and a second one
// of its own, and was seen both to hang and to have Xlib end the process after all.
bool DisplayLost();

// Once the display is lost, writes one line saying so on standard error and ends the program
// with kDisplayLostStatus, like any other failure the game cannot go on from.
void EndIfDisplayLost();

}  // namespace ravonik
