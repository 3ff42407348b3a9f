// The window's own pixels: one race frame's rectangles converted and scaled into a surface of the
// window's size, joined as the window joins them, beside the whole screen; and the same with the
// caches emptied before each conversion, as the window meets its pixels after a frame's wait.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/palette.h"
#include "platform/sdl/window_surface.h"
#include "platform/window_geometry.h"
#include "race_frame_rects.h"

namespace ravonik {
namespace {

// Converts `rects` into a surface holding the picture `scale` times the screen's size; with
// `cold`, after writing a buffer larger than the caches.
void ConvertIntoSurface(benchmark::State& state, std::vector<DirtyRect> rects, bool cold = false) {
  const int scale = static_cast<int>(state.range(0));
  static bench::Screen screen;
  const PictureRect picture{0, 0, double{kScreenWidth} * scale, double{kScreenHeight} * scale};
  const int pitch = kScreenWidth * scale * 4;
  std::vector<std::uint32_t> surface(std::size_t{kScreenWidth} * kScreenHeight * scale * scale);
  const auto& palette = DefaultPaletteXrgb();
  JoinOverlapping(rects);
  long pixels = 0;
  for (const DirtyRect& r : rects) pixels += long{r.x2 - r.x1 + 1} * (r.y2 - r.y1 + 1);
  std::vector<std::uint8_t> evict(cold ? std::size_t{64} << 20 : 0);
  for (auto _ : state) {
    if (cold) {
      state.PauseTiming();
      std::fill(evict.begin(), evict.end(), static_cast<std::uint8_t>(evict[0] + 1));
      benchmark::ClobberMemory();
      state.ResumeTiming();
    }
    for (const DirtyRect& r : rects)
      benchmark::DoNotOptimize(
          ConvertScaled(screen.gfx.Pixels(), palette, r, picture, surface.data(), pitch));
    benchmark::ClobberMemory();
  }
  state.counters["rects"] = static_cast<double>(rects.size());
  state.counters["pixels"] = static_cast<double>(pixels);
}

// The window's two common sizes: the screen once and twice over.
void AtBothScales(benchmark::internal::Benchmark* b) {
  b->Arg(1)->Arg(2)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
}

const std::vector<DirtyRect>& RaceFrame() {
  static bench::Screen screen;
  static const std::vector<DirtyRect> rects = bench::RaceFrameRects(screen.gfx);
  return rects;
}

void BM_SurfaceFullScreen(benchmark::State& state) {
  ConvertIntoSurface(state, {{0, 0, kScreenWidth - 1, kScreenHeight - 1}});
}
BENCHMARK(BM_SurfaceFullScreen)->Apply(AtBothScales);

void BM_SurfaceRaceFrame(benchmark::State& state) {
  ConvertIntoSurface(state, RaceFrame());
}
BENCHMARK(BM_SurfaceRaceFrame)->Apply(AtBothScales);

// Emptying the caches takes far longer than a conversion: a fixed number of conversions keeps
// the run short.
void BM_SurfaceRaceFrameCold(benchmark::State& state) {
  ConvertIntoSurface(state, RaceFrame(), true);
}
BENCHMARK(BM_SurfaceRaceFrameCold)->Apply(AtBothScales)->Iterations(100);

}  // namespace
}  // namespace ravonik
