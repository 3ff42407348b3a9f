// The cost of one race frame on the headless backend, beside the floor of copying its pixels.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "assets/data_files.h"
#include "game/game_flow.h"
#include "game/program.h"
#include "game/startup.h"
#include "platform/files.h"
#include "platform/headless/headless_backend.h"
#include "platform/platform.h"
#include "race/game.h"
#include "race/hud.h"
#include "race/race_frame.h"

namespace ravonik {
namespace {

namespace fs = std::filesystem;

// Heap allocations so far; the global operator new below counts them.
std::uint64_t heap_allocations = 0;

// A folder of data files with made-up pictures, removed when the benchmark ends.
class BenchData {
 public:
  BenchData() : path_(fs::temp_directory_path() / ("ravonik-bench-" + std::to_string(::getpid()))) {
    fs::create_directories(path_);
    int n = 0;
    for (const char* name : kSpriteFiles) {
      std::ofstream out(path_ / name, std::ios::binary);
      out << "BENCH\r\n46 46\r\n-\r\n";
      for (int i = 0; i < 46 * 46; ++i) out.put(static_cast<char>(1 + (n * 17 + i * 7) % 250));
      ++n;
    }
    std::ofstream title(path_ / kTitlePictureFile, std::ios::binary);
    for (int i = 0; i < 321 * 480; ++i) title.put(static_cast<char>(i % 251));
  }
  ~BenchData() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  std::string path() const { return path_.string(); }

 private:
  fs::path path_;
};

// A mouse that never runs out: at one column, at a row that changes every `period` frames.
class EndlessMouse : public MouseSource {
 public:
  EndlessMouse(std::uint16_t x, std::uint16_t y1, std::uint16_t y2, std::uint64_t period)
      : x_(x), y1_(y1), y2_(y2), period_(period) {}
  bool NextRead(MouseSample& sample, bool& moved) override {
    const std::uint64_t frame = reads_++ / 2;
    sample = {0, x_, (frame / period_) % 2 ? y2_ : y1_};
    moved = true;
    return true;
  }

 private:
  std::uint16_t x_, y1_, y2_;
  std::uint64_t period_, reads_ = 0;
};

// A started game in its first round.
struct BenchRace {
  BenchData data;
  HeadlessBackend backend;
  DirectoryFileSystem files{data.path()};
  Platform platform{backend, files, PlatformOptions{.seed = 1}};
  std::unique_ptr<Game> game = std::make_unique<Game>(platform);

  BenchRace() {
    backend.set_record_tones(false);
    StartUp(*game, ProgramOptions{});
    GameStart(*game);
    RoundStart(*game);
  }
  explicit BenchRace(MouseSource& mouse) : BenchRace() { backend.SetMouseSource(&mouse); }
  // One frame. A collision starts the next round at once, without the crash and its pauses; the end
  // of a game (a third clock expiry, every 9003 frames) starts a new game.
  void Frame() {
    const FlowState next = RaceFrame(*game);
    if (next == FlowState::RaceFrame) return;
    ++left_race;
    if (next == FlowState::GameOver) GameStart(*game);
    RoundStart(*game);
  }
  std::uint64_t left_race = 0;
};

void BM_RaceFrame(benchmark::State& state) {
  EndlessMouse mouse(320, 200, 200, 1);
  BenchRace race(mouse);
  const std::uint64_t allocations_before = heap_allocations;
  for (auto _ : state) race.Frame();
  const auto frames = static_cast<double>(state.iterations());
  state.counters["rounds_per_1000_frames"] = 1000.0 * static_cast<double>(race.left_race) / frames;
  state.counters["allocations_per_frame"] =
      static_cast<double>(heap_allocations - allocations_before) / frames;
}
BENCHMARK(BM_RaceFrame)->Unit(benchmark::kMicrosecond);

// Every frame changes gear, so every frame also plots a dial.
void BM_RaceFrameWithDial(benchmark::State& state) {
  EndlessMouse mouse(320, 200, 0, 1);
  BenchRace race(mouse);
  for (auto _ : state) race.Frame();
}
BENCHMARK(BM_RaceFrameWithDial)->Unit(benchmark::kMicrosecond);

// The floor: copying as many bytes as a frame puts on the screen. Five strips and images (37 x 46
// at most in gear 1), the player's car with its erase bar (36 x 45), two 4 x 478 edge images and
// four numbers of up to six 8 x 8 cells: about 16 KB.
void BM_FramePixelCopyFloor(benchmark::State& state) {
  constexpr std::size_t kBytes = 5 * 37 * 46 + 36 * 45 + 2 * 4 * 478 + 4 * 6 * 64;
  std::vector<std::uint8_t> from(kBytes, 7), to(kBytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), kBytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBytes));
}
BENCHMARK(BM_FramePixelCopyFloor)->Unit(benchmark::kMicrosecond);

// The two road-edge images alone, copied to their places on the 640-wide screen: 956 rows of four
// pixels, every row in a cache line of its own. The packed copy above does not pay for this.
void BM_EdgeImagesOnScreen(benchmark::State& state) {
  std::vector<std::uint8_t> screen(std::size_t{kScreenWidth} * kScreenHeight), edge(4 * 478, 7);
  for (auto _ : state) {
    for (int x : {2, 315})
      for (int r = 0; r < 478; ++r) std::memcpy(&screen[(1 + r) * kScreenWidth + x], &edge[r * 4], 4);
    benchmark::DoNotOptimize(screen.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_EdgeImagesOnScreen)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace ravonik

// Counts every heap allocation of the program, for the frame benchmark's allocations_per_frame.
// All three stay out of line, so the compiler pairs new with delete rather than malloc with delete.
[[gnu::noinline]] void* operator new(std::size_t bytes) {
  ++ravonik::heap_allocations;
  if (void* p = std::malloc(bytes ? bytes : 1)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept {
  std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
