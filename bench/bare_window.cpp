// A bare SDL loop that shows what a race shows, for scripts/window_cpu.sh to hold the game's
// window against: six 46x46 objects moving down the road and the two road edges, in a window of
// the size the game opens, shown once per display refresh (the frames come every 10 ms, the
// shows at 60 Hz), until a signal or the window's close button ends it.
//   ravonik-bare-window surface    copies the rectangles into the window's own pixels, scaled
//                                  as the game's window does, and updates only those
//   ravonik-bare-window renderer   SDL's default renderer, one streaming texture, as SDL games do
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/display.h"
#include "platform/sdl/window_surface.h"
#include "platform/window_geometry.h"

namespace {

using ravonik::DirtyRect;
using ravonik::kScreenHeight;
using ravonik::kScreenWidth;

constexpr int kObjects = 6, kObjectSize = 46;

// The race's rectangles one show holds: every object where it was and where it is (the two
// frames since the last show), and both road edges, drawn into the colour words.
std::vector<DirtyRect> DrawShow(std::vector<std::uint32_t>& xrgb, int show) {
  std::vector<DirtyRect> rects;
  const auto fill = [&](DirtyRect r, std::uint32_t colour) {
    for (int y = r.y1; y <= r.y2; ++y)
      std::fill(&xrgb[y * kScreenWidth + r.x1], &xrgb[y * kScreenWidth + r.x2 + 1], colour);
    rects.push_back(r);
  };
  for (int i = 0; i < kObjects; ++i) {
    const int x = 20 + i * 50, step = 6, span = kScreenHeight - kObjectSize - 2 * step;
    const int y = (i * 97 + show * step) % span + step;
    fill({x, y - step, x + kObjectSize - 1, y - 1}, 0x000000);
    fill({x, y, x + kObjectSize - 1, y + kObjectSize - 1},
         0x55FF55 + static_cast<std::uint32_t>(i) * 0x101010);
  }
  fill({2, 1, 5, 478}, 0xAAAAAA);
  fill({315, 1, 318, 478}, 0xAAAAAA);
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
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Rect usable{0, 0, kScreenWidth, kScreenHeight};
  SDL_GetDisplayUsableBounds(0, &usable);
  const int scale = ravonik::WholeScaleFor(usable.w - 16, usable.h - 48);
  SDL_Window* window = SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        kScreenWidth * scale, kScreenHeight * scale, 0);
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
  const ravonik::PictureRect picture = ravonik::FitPicture(kScreenWidth * scale, kScreenHeight * scale);

  std::vector<std::uint32_t> xrgb(std::size_t{kScreenWidth} * kScreenHeight, 0);
  const auto start = std::chrono::steady_clock::now();
  const auto period = std::chrono::microseconds(16'667);
  for (int show = 0;; ++show) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
      if (event.type == SDL_QUIT) return 0;
    }
    const std::vector<DirtyRect> rects = DrawShow(xrgb, show);
    if (renderer) {
      DirtyRect all = rects.front();
      for (const DirtyRect& r : rects)
        all = {std::min(all.x1, r.x1), std::min(all.y1, r.y1), std::max(all.x2, r.x2),
               std::max(all.y2, r.y2)};
      const SDL_Rect area{all.x1, all.y1, all.x2 - all.x1 + 1, all.y2 - all.y1 + 1};
      SDL_UpdateTexture(texture, &area, &xrgb[all.y1 * kScreenWidth + all.x1], kScreenWidth * 4);
      SDL_RenderClear(renderer);
      SDL_RenderCopy(renderer, texture, nullptr, nullptr);
      SDL_RenderPresent(renderer);
    } else {
      std::vector<SDL_Rect> areas;
      for (const DirtyRect& r : rects) {
        const ravonik::PixelArea a =
            ravonik::CopyScaled(xrgb.data(), r, picture, surface->pixels, surface->pitch);
        areas.push_back({a.x, a.y, a.w, a.h});
      }
      SDL_UpdateWindowSurfaceRects(window, areas.data(), static_cast<int>(areas.size()));
    }
    std::this_thread::sleep_until(start + period * (show + 1));
  }
}
