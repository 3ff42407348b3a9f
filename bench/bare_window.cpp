// A bare SDL loop that does what the game's window must do in a race, for bench/window_cpu.sh to
// hold the game's window against: it wakes for a frame every 10 ms, reads its events, keeps a
// 48 kHz mono audio device with 5 ms buffers fed, draws what a race frame draws (six 46x46
// objects moving down the road and the two road edges) in a window of the size the game opens,
// and shows it at a show rate of its own, until a signal or the window's close button ends it.
//   ravonik-bare-window surface [HZ]    converts the rectangles into the window's own pixels,
//                                       joined and scaled as the game's window does, and updates
//                                       only those
//   ravonik-bare-window renderer [HZ]   SDL's default renderer, one streaming texture, as SDL
//                                       games do
// HZ is how often it shows: 60 (the default) keeps to a 60 Hz display's refresh slots, as the
// game's window does while the pointer is still, waking for them between frames; 100 shows every
// frame as soon as it is drawn, as the window does while the player steers without a rest. A
// sound device that cannot be opened ends it with status 1: without one it would do less than
// the game.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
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
using Clock = std::chrono::steady_clock;

constexpr int kObjects = 6, kObjectSize = 46;
constexpr auto kFramePeriod = std::chrono::microseconds(10'000);

// The game's sound device: 48 kHz, mono, 16 bits, 5 ms buffers, with PulseAudio asked to keep
// 20 ms queued, as the game asks (platform/sdl/sdl_speaker.cpp).
constexpr int kRate = 48'000;
constexpr int kBufferSamples = 240;
constexpr const char* kPulseLatencyMilliseconds = "20";

// A square wave at an engine tone's pitch, quiet: the callback does a tone's work.
void FeedTone(void* phase_word, Uint8* stream, int bytes) {
  constexpr int kHalfPeriod = kRate / (2 * 150);
  constexpr std::int16_t kLevel = 2000;
  int& phase = *static_cast<int*>(phase_word);
  auto* out = reinterpret_cast<std::int16_t*>(stream);
  for (int i = 0; i < bytes / 2; ++i) {
    out[i] = (phase / kHalfPeriod) % 2 ? kLevel : static_cast<std::int16_t>(-kLevel);
    phase = (phase + 1) % (2 * kHalfPeriod);
  }
}

SDL_AudioDeviceID OpenSound(int& phase) {
  setenv("PULSE_LATENCY_MSEC", kPulseLatencyMilliseconds, 0);
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return 0;
  SDL_AudioSpec want{};
  want.freq = kRate;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = kBufferSamples;
  want.callback = FeedTone;
  want.userdata = &phase;
  SDL_AudioSpec have{};
  const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device != 0) SDL_PauseAudioDevice(device, 0);
  return device;
}

// The race's rectangles one frame draws: every object where it was and where it is now, and both
// road edges, drawn in palette indices.
void DrawFrame(std::vector<std::uint8_t>& screen, int frame, std::vector<DirtyRect>& rects) {
  const auto fill = [&](DirtyRect r, std::uint8_t colour) {
    for (int y = r.y1; y <= r.y2; ++y)
      std::fill(&screen[y * kScreenWidth + r.x1], &screen[y * kScreenWidth + r.x2 + 1], colour);
    rects.push_back(r);
  };
  for (int i = 0; i < kObjects; ++i) {
    const int x = 20 + i * 50, step = 3, span = kScreenHeight - kObjectSize - 2 * step;
    const int y = (i * 97 + frame * step) % span + step;
    fill({x, y - step, x + kObjectSize - 1, y - 1}, 0);
    fill({x, y, x + kObjectSize - 1, y + kObjectSize - 1}, static_cast<std::uint8_t>(9 + i));
  }
  fill({2, 1, 5, 478}, 7);
  fill({315, 1, 318, 478}, 7);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view path = argc >= 2 ? argv[1] : "";
  const int hertz = argc == 3 ? std::atoi(argv[2]) : 60;
  if ((path != "surface" && path != "renderer") || argc > 3 || hertz < 1 || hertz > 100) {
    std::fprintf(stderr, "usage: %s surface|renderer [HZ: 1 to 100, default 60]\n", argv[0]);
    return 2;
  }
  if (path == "surface") SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_Window* window = OpenBareLoopWindow("bare");
  if (!window) return 1;
  int phase = 0;
  const SDL_AudioDeviceID sound = OpenSound(phase);
  if (sound == 0) {
    std::fprintf(stderr, "cannot open a sound device: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  SDL_Surface* surface = nullptr;
  if (path == "renderer") {
    renderer = SDL_CreateRenderer(window, -1, 0);
    texture = renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                           kScreenWidth, kScreenHeight)
                       : nullptr;
  } else {
    surface = SDL_GetWindowSurface(window);
  }
  if (path == "renderer" ? !texture : !surface) {
    std::fprintf(stderr, "cannot show the picture: %s\n", SDL_GetError());
    return 1;
  }
  int width = 0, height = 0;
  SDL_GetWindowSize(window, &width, &height);
  const ravonik::PictureRect picture = ravonik::FitPicture(width, height);

  std::vector<std::uint8_t> screen(std::size_t{kScreenWidth} * kScreenHeight, 0);
  std::vector<std::uint32_t> xrgb(screen.size(), 0);
  std::vector<DirtyRect> pending;
  std::vector<SDL_Rect> areas;
  const auto& palette = ravonik::DefaultPaletteXrgb();
  const auto show = [&] {
    if (renderer) {
      const DirtyRect all = *ravonik::ConvertRects(screen.data(), xrgb.data(), pending, palette);
      const SDL_Rect area{all.x1, all.y1, all.x2 - all.x1 + 1, all.y2 - all.y1 + 1};
      SDL_UpdateTexture(texture, &area, &xrgb[all.y1 * kScreenWidth + all.x1], kScreenWidth * 4);
      SDL_RenderClear(renderer);
      SDL_RenderCopy(renderer, texture, nullptr, nullptr);
      SDL_RenderPresent(renderer);
    } else {
      ravonik::JoinOverlapping(pending);
      areas.clear();
      for (const DirtyRect& r : pending) {
        const ravonik::PixelArea a =
            ravonik::ConvertScaled(screen.data(), palette, r, picture, surface->pixels, surface->pitch);
        areas.push_back({a.x, a.y, a.w, a.h});
      }
      SDL_UpdateWindowSurfaceRects(window, areas.data(), static_cast<int>(areas.size()));
    }
    pending.clear();
  };

  // Frames on a fixed 10 ms grid; shows on a grid of their own, of which a show waits for the
  // next slot after the frame that drew it (at 100 Hz, every slot is a frame's).
  const auto start = Clock::now();
  const auto show_period =
      std::chrono::duration_cast<Clock::duration>(std::chrono::microseconds(1'000'000 / hertz));
  auto next_frame = start;
  auto next_show = start;
  for (int frame = 0;;) {
    const auto now = Clock::now();
    if (now >= next_frame) {
      SDL_Event event;
      while (SDL_PollEvent(&event)) {
        if (event.type == SDL_QUIT) {
          SDL_CloseAudioDevice(sound);
          return 0;
        }
      }
      DrawFrame(screen, frame++, pending);
      next_frame += kFramePeriod;
    }
    if (!pending.empty() && now >= next_show) {
      show();
      while (next_show <= now) next_show += show_period;
    }
    auto wake = next_frame;
    if (!pending.empty()) wake = std::min(wake, std::max(next_show, now));
    std::this_thread::sleep_until(wake);
  }
}
