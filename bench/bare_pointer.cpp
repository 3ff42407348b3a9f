// A bare SDL loop that answers the pointer, for bench/latency.sh to hold the game's window
// against: every 10 ms it reads the pointer and draws a 35x45 box at the column the game's car
// takes for that pointer (rows 430-474), while six objects move down the right half of the
// picture, in a window of the size the game opens that shows its changed rectangles in its own
// pixels, as the game's window does without a graphics card. Runs until a signal or the window's
// close button ends it.
//   ravonik-bare-pointer slots        shows at 60 Hz slots, each what the reads since drew
//   ravonik-bare-pointer every-read   shows right after every read
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "bare_loop_window.h"
#include "platform/display.h"
#include "platform/palette.h"
#include "platform/sdl/window_surface.h"
#include "platform/window_geometry.h"

namespace {

using ravonik::DirtyRect;
using ravonik::kScreenHeight;
using ravonik::kScreenWidth;

constexpr int kBoxWidth = 35, kBoxTop = 430, kBoxBottom = 474;
constexpr int kObjects = 6, kObjectSize = 46, kObjectStep = 2;  // rows per read

class Screen {
 public:
  Screen() : pixels_(std::size_t{kScreenWidth} * kScreenHeight, 0) {}
  void Fill(DirtyRect r, std::uint8_t colour) {
    for (int y = r.y1; y <= r.y2; ++y)
      std::fill(&pixels_[y * kScreenWidth + r.x1], &pixels_[y * kScreenWidth + r.x2 + 1], colour);
    dirty_.push_back(r);
  }
  // The box in stripes, so that no part of it looks like the black around it.
  void Box(int x) {
    for (int y = kBoxTop; y <= kBoxBottom; ++y)
      std::fill(&pixels_[y * kScreenWidth + x], &pixels_[y * kScreenWidth + x + kBoxWidth],
                static_cast<std::uint8_t>(9 + (y / 4) % 6));
    dirty_.push_back({x, kBoxTop, x + kBoxWidth - 1, kBoxBottom});
  }
  const std::uint8_t* pixels() const { return pixels_.data(); }
  std::vector<DirtyRect> TakeDirty() { return std::exchange(dirty_, {}); }

 private:
  std::vector<std::uint8_t> pixels_;
  std::vector<DirtyRect> dirty_;
};

}  // namespace

int main(int argc, char** argv) {
  const std::string_view mode = argc == 2 ? argv[1] : "";
  if (mode != "slots" && mode != "every-read") {
    std::fprintf(stderr, "usage: %s slots|every-read\n", argv[0]);
    return 2;
  }
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_Window* window = OpenBareLoopWindow("bare pointer");
  if (!window) return 1;
  SDL_Surface* surface = window ? SDL_GetWindowSurface(window) : nullptr;
  if (!surface) {
    std::fprintf(stderr, "cannot show the picture: %s\n", SDL_GetError());
    return 1;
  }
  SDL_ShowCursor(SDL_DISABLE);
  const ravonik::PictureRect picture = ravonik::FitPicture(surface->w, surface->h);
  const auto& palette = ravonik::DefaultPaletteXrgb();
  Screen screen;
  std::vector<DirtyRect> pending;
  const auto show = [&] {
    ravonik::JoinOverlapping(pending);
    std::vector<SDL_Rect> areas;
    for (const DirtyRect& r : pending) {
      const ravonik::PixelArea a =
          ravonik::ConvertScaled(screen.pixels(), palette, r, picture, surface->pixels, surface->pitch);
      if (a.w > 0 && a.h > 0) areas.push_back({a.x, a.y, a.w, a.h});
    }
    if (!areas.empty()) SDL_UpdateWindowSurfaceRects(window, areas.data(), static_cast<int>(areas.size()));
    pending.clear();
  };

  using Clock = std::chrono::steady_clock;
  const auto read_period = std::chrono::microseconds(10'000), slot_period = std::chrono::microseconds(16'667);
  auto next_read = Clock::now(), next_slot = next_read;
  int box_x = -1, reads = 0;
  std::vector<int> object_y(kObjects, -1);
  for (;;) {
    std::this_thread::sleep_until(mode == "slots" ? std::min(next_read, next_slot) : next_read);
    const auto now = Clock::now();
    if (now >= next_read) {
      next_read += read_period;
      SDL_PumpEvents();
      SDL_Event event;
      while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0)
        if (event.type == SDL_QUIT) return 0;
      int wx = 0, wy = 0;
      SDL_GetMouseState(&wx, &wy);
      // The pointer's screen column, then the car's left column for it, as the game maps it
      // through the mouse driver's 640 columns.
      const ravonik::ScreenPixel at = ravonik::PointToPixel({wx + 0.5, wy + 0.5}, picture);
      const int x = (3 * at.x + 4) / 8 + 24;
      if (x != box_x) {
        if (box_x >= 0) screen.Fill({box_x, kBoxTop, box_x + kBoxWidth - 1, kBoxBottom}, 0);
        screen.Box(x);
        box_x = x;
      }
      ++reads;
      for (int i = 0; i < kObjects; ++i) {
        const int ox = 330 + i * 50, oy = (i * 97 + reads * kObjectStep) % (kScreenHeight - kObjectSize);
        if (object_y[i] >= 0)
          screen.Fill({ox, object_y[i], ox + kObjectSize - 1, object_y[i] + kObjectSize - 1}, 0);
        screen.Fill({ox, oy, ox + kObjectSize - 1, oy + kObjectSize - 1}, static_cast<std::uint8_t>(9 + i));
        object_y[i] = oy;
      }
      const std::vector<DirtyRect> dirty = screen.TakeDirty();
      pending.insert(pending.end(), dirty.begin(), dirty.end());
      if (mode == "every-read") show();
    }
    if (mode == "slots" && now >= next_slot) {
      next_slot += slot_period;
      show();
    }
  }
}
