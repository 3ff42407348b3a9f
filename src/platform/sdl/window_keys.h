// The window's own keys. The game reads no keyboard: the only keys that do anything are the two
// that switch between the window and full screen, Alt+Enter and F11.
#pragma once

#include <SDL.h>

namespace ravonik {

// True for a key press that switches full screen on or off: F11 or Alt+Enter (either Enter), with
// no Ctrl or GUI key held (Alt+F11 and the like are the desktop's). Lock keys do not matter.
inline bool TogglesFullScreen(SDL_Keycode key, Uint16 modifiers) {
  if (modifiers & (KMOD_CTRL | KMOD_GUI)) return false;
  if (key == SDLK_F11) return !(modifiers & KMOD_ALT);
  return (key == SDLK_RETURN || key == SDLK_KP_ENTER) && (modifiers & KMOD_ALT);
}

}  // namespace ravonik
