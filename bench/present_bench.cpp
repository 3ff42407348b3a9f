// The present path's palette conversion: the whole 640x480 screen against only the rectangles a
// race frame's drawing touched, as the display records them.
#include <benchmark/benchmark.h>

#include <array>
#include <vector>

#include "platform/present_convert.h"
#include "race_frame_rects.h"

namespace ravonik {
namespace {

using bench::RaceFrameRects;
using bench::Screen;

// Both benchmarks time this loop over the same static screen, so they differ only in their
// rectangles; the setup and the pixel count stay outside the timed part.
void Convert(benchmark::State& state, const std::vector<DirtyRect>& rects) {
  static Screen screen;
  std::vector<std::uint32_t> xrgb(std::size_t{kScreenWidth} * kScreenHeight);
  const auto& palette = DefaultPaletteXrgb();
  long pixels = 0;
  // Corners are inclusive, hence the + 1: the full screen gives 640 * 480 = 307200. Pixels under
  // two rectangles count twice.
  for (const DirtyRect& r : rects) pixels += long{r.x2 - r.x1 + 1} * (r.y2 - r.y1 + 1);
  for (auto _ : state) {
    benchmark::DoNotOptimize(ConvertRects(screen.gfx.Pixels(), xrgb.data(), rects, palette));
    // Makes the writes to xrgb count as seen, since nothing here reads them back.
    benchmark::ClobberMemory();
  }
  state.counters["rects"] = static_cast<double>(rects.size());
  state.counters["pixels"] = static_cast<double>(pixels);
}

void BM_PresentFullScreen(benchmark::State& state) {
  Convert(state, {{0, 0, kScreenWidth - 1, kScreenHeight - 1}});
}
BENCHMARK(BM_PresentFullScreen)->Repetitions(7)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

void BM_PresentRaceFrame(benchmark::State& state) {
  static Screen screen;
  // Static, so the repeated calls for the repetitions draw the frame once and all convert the same
  // rectangles.
  static const std::vector<DirtyRect> rects = RaceFrameRects(screen.gfx);
  Convert(state, rects);
}
BENCHMARK(BM_PresentRaceFrame)->Repetitions(7)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace ravonik
