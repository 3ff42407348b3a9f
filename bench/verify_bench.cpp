// What the hall's verifier costs: one real game verified by the replay tool in a process of its
// own, as the hall runs it (verifications a second on one core), and an hour of racing verified.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "verifier.h"

namespace ravonik {
namespace {

namespace fs = std::filesystem;

// An hour at the game's pace of a hundred race frames a second.
constexpr double kHourFrames = 360'000;

class Recordings {
 public:
  Recordings() : dir_(fs::temp_directory_path() / ("ravonik-verify-bench-" + std::to_string(::getpid()))) {
    fs::create_directories(dir_);
    const std::string demo = (dir_ / "demo.txt").string();
    const std::string command = std::string("'") + RAVONIK_MAKE_DEMO_BINARY + "' '" + RAVONIK_DATA_DIR +
                                "' '" + demo + "' --seed 42 2>/dev/null";
    ok_ = std::system(command.c_str()) == 0;
    std::ifstream in(demo, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    game_ = text.str();
    // An hour-long session: the demo's games played again and again from its game-over wait (its
    // left click there starts the next game), then the right button that quits. Later games meet
    // other traffic and end sooner, but every one is a real race.
    const std::size_t body = game_.find("mouse ");
    const std::size_t quit = game_.rfind("mouse ");
    const std::string head = game_.substr(0, body), games = game_.substr(body, quit - body);
    hour_ = head;
    for (int i = 0; i < 550; ++i) hour_ += games;
    hour_ += game_.substr(quit);
  }
  ~Recordings() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  bool ok() const { return ok_; }
  const std::string& game() const { return game_; }
  const std::string& hour() const { return hour_; }
  std::string scratch() const { return dir_.string(); }

 private:
  fs::path dir_;
  bool ok_ = false;
  std::string game_, hour_;
};

Recordings& Shared() {
  static Recordings recordings;
  return recordings;
}

void Verify(benchmark::State& state, const std::string& recording, bool per_hour) {
  Recordings& r = Shared();
  if (!r.ok()) {
    state.SkipWithError("the demo generator failed (are the data files built?)");
    return;
  }
  hall::VerifierLimits limits;
  limits.cpu_seconds = 600;
  limits.wall_seconds = 1200;
  const hall::Verifier verifier(RAVONIK_REPLAY_BINARY, RAVONIK_DATA_DIR, r.scratch(), limits);
  std::int64_t frames = 0;
  for (auto _ : state) {
    const hall::Verdict v = verifier.Verify(recording);
    if (v.kind != hall::Verdict::Kind::kVerified) {
      state.SkipWithError(("not verified: " + v.reason).c_str());
      return;
    }
    frames = v.frames;
  }
  state.counters["frames"] = static_cast<double>(frames);
  state.counters["frames/s"] = benchmark::Counter(
      static_cast<double>(frames) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  // The seconds an hour of racing takes: the run's time, scaled from its frames to an hour's.
  if (per_hour)
    state.counters["s/hour"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * static_cast<double>(frames) / kHourFrames,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// One game of the demo session (3414 race frames) a verification, run one at a time: the rate is
// verifications a second on one core, process start and data check included.
void BM_VerifyOneGame(benchmark::State& state) {
  Verify(state, Shared().game(), false);
}
BENCHMARK(BM_VerifyOneGame)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same over a session of many hundreds of thousands of race frames; s/hour scales its time to
// an hour of racing.
void BM_VerifyHourLong(benchmark::State& state) {
  Verify(state, Shared().hour(), true);
}
BENCHMARK(BM_VerifyHourLong)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
}  // namespace ravonik
