// A bare SDL loop that shows what a race shows, for scripts/window_cpu.sh to hold the game's
// window against: six 46x46 objects moving down the road and the two road edges, in a window of
// the size the game opens, shown once per display refresh (the frames come every 10 ms, the
// shows at 60 Hz), until a signal or the window's close button ends it.
//   ravonik-bare-window surface    converts the rectangles into the window's own pixels, joined
//                                  and scaled as the game's window does, and updates only those
//   ravonik-bare-window renderer   SDL's default renderer, one streaming texture, as SDL games do
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <thread>
#include <vector>

#include "bare_loop_window.h"
#include "platform/display.h"
#include "platform/palette.h"
#include "platform/present_convert.h"
#include "platform/sdl/window_surface.h"
#include "platform/window_geometry.h"

namespace {

using ravonik::DirtyRect;
using ravonik::kScreenHeight;
using ravonik::kScreenWidth;

constexpr int kObjects = 6, kObjectSize = 46;

// The race's rectangles one show holds: every object where it was and where it is (the two
// frames since the last show), and both road edges, drawn in palette indices.
std::vector<DirtyRect> DrawShow(std::vector<std::uint8_t>& screen, int show) {
  std::vector<DirtyRect> rects;
  const auto fill = [&](DirtyRect r, std::uint8_t colour) {
    for (int y = r.y1; y <= r.y2; ++y)
      std::fill(&screen[y * kScreenWidth + r.x1], &screen[y * kScreenWidth + r.x2 + 1], colour);
    rects.push_back(r);
  };
  for (int i = 0; i < kObjects; ++i) {
    const int x = 20 + i * 50, step = 6, span = kScreenHeight - kObjectSize - 2 * step;
    const int y = (i * 97 + show * step) % span + step;
    fill({x, y - step, x + kObjectSize - 1, y - 1}, 0);
    fill({x, y, x + kObjectSize - 1, y + kObjectSize - 1}, static_cast<std::uint8_t>(9 + i));
  }
  fill({2, 1, 5, 478}, 7);
  fill({315, 1, 318, 478}, 7);
  return rects;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view path = argc == 2 ? argv[1] : "";
  if (path != "surface" && path != "renderer") {
    std::fprintf(stderr, "usage: %s surface|renderer\n", argv[0]);
    return 2;
  }
  if (path == "surface") SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_Window* window = OpenBareLoopWindow("bare");
  if (!window) return 1;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  SDL_Surface* surface = nullptr;
  if (path == "renderer") {
    renderer = SDL_CreateRenderer(window, -1, 0);
    texture = renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                           kScreenWidth, kScreenHeight)
                       : nullptr;
  } else {
    surface = window ? SDL_GetWindowSurface(window) : nullptr;
  }
  if (!window || (path == "renderer" ? !texture : !surface)) {
    std::fprintf(stderr, "cannot show the picture: %s\n", SDL_GetError());
    return 1;
  }
  int width = 0, height = 0;
  SDL_GetWindowSize(window, &width, &height);
  const ravonik::PictureRect picture = ravonik::FitPicture(width, height);

  std::vector<std::uint8_t> screen(std::size_t{kScreenWidth} * kScreenHeight, 0);
  std::vector<std::uint32_t> xrgb(screen.size(), 0);
  const auto& palette = ravonik::DefaultPaletteXrgb();
  const auto start = std::chrono::steady_clock::now();
  const auto period = std::chrono::microseconds(16'667);
  for (int show = 0;; ++show) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
      if (event.type == SDL_QUIT) return 0;
    }
    std::vector<DirtyRect> rects = DrawShow(screen, show);
    if (renderer) {
      const DirtyRect all = *ravonik::ConvertRects(screen.data(), xrgb.data(), rects, palette);
      const SDL_Rect area{all.x1, all.y1, all.x2 - all.x1 + 1, all.y2 - all.y1 + 1};
      SDL_UpdateTexture(texture, &area, &xrgb[all.y1 * kScreenWidth + all.x1], kScreenWidth * 4);
      SDL_RenderClear(renderer);
      SDL_RenderCopy(renderer, texture, nullptr, nullptr);
      SDL_RenderPresent(renderer);
    } else {
      ravonik::JoinOverlapping(rects);
      std::vector<SDL_Rect> areas;
      for (const DirtyRect& r : rects) {
        const ravonik::PixelArea a =
            ravonik::ConvertScaled(screen.data(), palette, r, picture, surface->pixels, surface->pitch);
        areas.push_back({a.x, a.y, a.w, a.h});
      }
      SDL_UpdateWindowSurfaceRects(window, areas.data(), static_cast<int>(areas.size()));
    }
    std::this_thread::sleep_until(start + period * (show + 1));
  }
}
