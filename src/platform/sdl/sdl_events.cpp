// The window's events: pointer motion and buttons for the pointer's state, the close button,
// changes of size or exposure that need the picture again, and the full-screen keys.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "platform/sdl/sdl_window.h"
#include "platform/sdl/display_connection.h"
#include "platform/sdl/window_keys.h"

namespace ravonik {

void SdlWindow::HandleEvents(WindowPointer& pointer, int wait_ms) {
  // A wait is short sleeps between looks at the window system, not SDL's own event wait: that
  // one wakes itself with a message to the window over a second X connection, and a message
  // still on its way when the window closes comes back as an X error, which ends the program
  // with status 1. Looks are the costly part of a polling loop's turn, so there are few.
  constexpr int kLookIntervalMilliseconds = 4;
  SDL_PumpEvents();
  for (int waited = 0; waited < wait_ms && !SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);) {
    const int step = std::min(kLookIntervalMilliseconds, wait_ms - waited);
    std::this_thread::sleep_for(std::chrono::milliseconds(step));
    waited += step;
    SDL_PumpEvents();
  }
  EndIfDisplayLost();
  SDL_Event event;
  while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) Handle(event, pointer);
}

ScreenPixel SdlWindow::PixelAt(int x, int y) const {
  return PointToPixel({(x + 0.5) * pixels_per_unit_x_, (y + 0.5) * pixels_per_unit_y_}, picture_);
}

void SdlWindow::Handle(const SDL_Event& event, WindowPointer& pointer) {
  switch (event.type) {
    case SDL_QUIT:
      pointer.Closed();
      SDL_HideWindow(window_);
      break;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          pointer.Closed();
          SDL_HideWindow(window_);
          break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          UpdateLayout();
          break;
        case SDL_WINDOWEVENT_DISPLAY_CHANGED:
          UpdateRefresh();
          break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED:
          redraw_ = true;
          break;
        default:
          break;
      }
      break;
    case SDL_KEYDOWN:
      if (!event.key.repeat && TogglesFullScreen(event.key.keysym.sym, event.key.keysym.mod))
        ToggleFullScreen();
      break;
    case SDL_MOUSEMOTION:
      if (warp_echo_ && warp_echo_->x == event.motion.x && warp_echo_->y == event.motion.y) {
        pointer.Warped(PixelAt(event.motion.x, event.motion.y));
        warp_echo_.reset();
      } else {
        pointer.Moved(PixelAt(event.motion.x, event.motion.y));
      }
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      std::uint8_t bit = 0;
      if (event.button.button == SDL_BUTTON_LEFT) bit = kLeftButton;
      if (event.button.button == SDL_BUTTON_RIGHT) bit = kRightButton;
      if (event.button.button == SDL_BUTTON_MIDDLE) bit = kMiddleButton;
      if (bit != 0) pointer.Button(bit, event.type == SDL_MOUSEBUTTONDOWN);
      break;
    }
    default:
      break;
  }
}

void SdlWindow::ToggleFullScreen() {
  // Only the window changes: the pointer's state, the speaker and the game's time go on. SDL
  // reports the new size at once, among the events being handled, and the layout follows it;
  // the pointer's next move maps onto the new picture.
  const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
  SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

void SdlWindow::Warp(ScreenPixel at) {
  // Only a pointer that is over the window is taken along; one elsewhere stays the user's.
  if (SDL_GetMouseFocus() != window_) return;
  const SurfacePoint p = PixelToPoint(at, picture_);
  const SDL_Point units{static_cast<int>(std::floor(p.x / pixels_per_unit_x_)),
                        static_cast<int>(std::floor(p.y / pixels_per_unit_y_))};
  warp_echo_ = units;
  SDL_WarpMouseInWindow(window_, units.x, units.y);
}

}  // namespace ravonik
