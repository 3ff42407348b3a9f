// ravonik-make-demo: plays one planned session with a driver that watches the road, and writes
// every mouse read as a replay script (scripts/demo.txt and scripts/screenshots.txt are made
// with it).
//
// The session: a game that crashes once on purpose, dodges the traffic and chases bonuses until
// the clock runs out, then crashes again into game over; a second game left with the left button
// after a short drive; and a right click at the game-over wait that quits. With --screenshots the
// session stops at the first game-over wait, and the script takes the README's pictures on the
// way: the title, a race in full swing, the final crash as the cars touch, and the curtain.
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>

#include "data_digest.h"
#include "platform/files.h"
#include "race/frame_checks.h"
#include "race/race_frame.h"
#include "recordings/runs.h"
#include "recordings/script_recorder.h"
#include "replay_backends.h"

namespace {

using namespace ravonik;
using namespace ravonik::recordings;
using ravonik::replay::DigestDataFiles;
using ravonik::replay::ReplayHeadlessBackend;

enum class Phase { kTitle, kRace, kWait };

class Driver : public MouseSource, public GameObserver {
 public:
  // With a recorder, the driver puts in the screenshots and ends the session at the first wait.
  explicit Driver(ScriptRecorder* shots) : shots_(shots) {}
  // Another player for every seed: in one stretch of 150 frames out of three, chosen by the seed,
  // the driver lets the bonus go, so that every seed scores its own.
  void LetBonusesGo(std::uint64_t seed) { varied_ = seed; }

  bool NextRead(MouseSample& sample, bool& moved) override {
    // Every answer counts as a move, so the driver's choice wins over a position the game set.
    sample = Decide();
    moved = true;
    last_ = sample;
    return true;
  }

  void OnEvent(const Game& g, FlowState e) override {
    game_ = &g;
    switch (e) {
      case FlowState::GameStart:
        ++games_;
        phase_ = Phase::kRace;
        seek_crash_ = games_ == 1;  // the first game opens with a crash
        break;
      case FlowState::RoundStart:
        position_read_ = true;
        break;
      case FlowState::CrashSequence:
        seek_crash_ = false;
        break;
      case FlowState::ClockExpiry:
        // The clock's life is spent; the next crash ends the game.
        seek_crash_ = true;
        break;
      case FlowState::GameOver:
        phase_ = Phase::kWait;
        wait_reads_ = 0;
        break;
      default:
        break;
    }
  }
  void OnFrameEnd(const Game& g, FlowState) override {
    game_ = &g;
    position_read_ = true;
  }

 private:
  MouseSample Decide() {
    switch (phase_) {
      case Phase::kTitle:
        if (shots_ && title_reads_ == 0) shots_->Shot("title.png");
        return title_reads_++ < 40 ? MouseSample{0, 320, 100} : MouseSample{kLeftButton, 320, 100};
      case Phase::kWait:
        if (shots_) {
          shots_->Shot("gameover.png");
          return {kRightButton, last_.x, last_.y};
        }
        ++wait_reads_;
        if (wait_reads_ < 60) return {0, last_.x, last_.y};
        return {games_ == 1 ? kLeftButton : kRightButton, last_.x, last_.y};
      case Phase::kRace:
        break;
    }
    if (!position_read_) {
      if (shots_ && seek_crash_ && game_->UsedLives == 2 && Crashing()) shots_->Shot("crash.png");
      // The button read: the second game is left with the left button after a short drive.
      const bool leave = games_ == 2 && game_->race_frames >= second_game_start_ + 400;
      return {static_cast<std::uint16_t>(leave ? kLeftButton : 0), last_.x, last_.y};
    }
    position_read_ = false;
    if (shots_ && !race_shot_ && game_->race_frames >= 1500 && AllInView()) {
      shots_->Shot("race.png");
      race_shot_ = true;
    }
    if (games_ == 2 && second_game_start_ == 0) second_game_start_ = game_->race_frames;
    return {0, Steer(), GearRow()};
  }

  // Gears 3, 4, 2 and 3 again, changing every 500 frames.
  std::uint16_t GearRow() const {
    static constexpr std::uint16_t kRows[4] = {100, 60, 140, 100};
    return kRows[(game_->race_frames / 500) % 4];
  }

  // True when this frame's collision test will find a car or the obstacle on the player's car.
  bool Crashing() const {
    const Game& g = *game_;
    for (int i = 1; i <= 3; ++i)
      if (TouchesPlayer(g, static_cast<std::int16_t>(g.Traffic[i].Y - 2 * g.Gear), g.Traffic[i].X))
        return true;
    return TouchesPlayer(g, static_cast<std::int16_t>(g.Obstacle.Y - g.Gear), g.Obstacle.X);
  }

  // Every car, the obstacle and the bonus on the road at once.
  bool AllInView() const {
    const Game& g = *game_;
    const RaceObject* all[5] = {&g.Traffic[1], &g.Traffic[2], &g.Traffic[3], &g.Obstacle, &g.Bonus};
    for (const RaceObject* o : all)
      if (o->Y < 20 || o->Y > 420) return false;
    return g.images.BonusImage != g.images.BlankImage && !g.BonusHidden;
  }

  static bool Overlaps(int object_x, int player_x, int margin) {
    return player_x - margin < object_x && object_x < player_x + margin;
  }

  bool Chasing() const {
    if (!varied_) return true;
    // SplitMix64's finaliser over the seed and the stretch.
    std::uint64_t z = *varied_ + 0x9e3779b97f4a7c15ULL * (game_->race_frames / 150 + 1);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return (z ^ (z >> 31)) % 3 != 0;
  }

  std::uint16_t Steer() const {
    const Game& g = *game_;
    const RaceObject* hazards[4] = {&g.Traffic[1], &g.Traffic[2], &g.Traffic[3], &g.Obstacle};
    const bool bonus_shown = g.images.BonusImage != g.images.BlankImage && !g.BonusHidden;
    int target = g.PreviousX;
    if (seek_crash_) {
      // Aim at the lowest car that has not passed the player yet.
      int best_y = -1;
      for (int i = 1; i <= 3; ++i)
        if (g.Traffic[i].Y < 470 && g.Traffic[i].Y > best_y) {
          best_y = g.Traffic[i].Y;
          target = g.Traffic[i].X;
        }
    } else if (bonus_shown && g.Bonus.Y > 150 && g.Bonus.Y < 470 && Chasing()) {
      target = g.Bonus.X;
    }
    std::uint16_t best_x = 0;
    long best_cost = -1;
    for (int x = 0; x <= 639; ++x) {
      const int px = PlayerXFromMouseX(static_cast<std::uint16_t>(x));
      long cost = std::abs(px - target);
      if (!seek_crash_) {
        for (const RaceObject* o : hazards) {
          // Objects are tested where this frame draws them, which is where they are now.
          if (387 < o->Y && o->Y < 473 && Overlaps(o->X, px, 37)) cost += 1'000'000;
          if (o->Y > 200 && o->Y <= 387 && Overlaps(o->X, px, 45)) cost += 1'000;
        }
      }
      if (best_cost < 0 || cost < best_cost) {
        best_cost = cost;
        best_x = static_cast<std::uint16_t>(x);
      }
    }
    return best_x;
  }

  ScriptRecorder* shots_;
  std::optional<std::uint64_t> varied_;
  bool race_shot_ = false;
  const Game* game_ = nullptr;
  Phase phase_ = Phase::kTitle;
  MouseSample last_{};
  int title_reads_ = 0;
  int wait_reads_ = 0;
  int games_ = 0;
  bool position_read_ = true;
  bool seek_crash_ = false;
  std::uint64_t second_game_start_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  // With --seed N the session is played on that seed and written as a recording, with the data
  // lines of the folder it was played on: another real game for each seed.
  const std::string mode = argc == 4 || argc == 5 ? argv[3] : "";
  const bool screenshots = argc == 4 && mode == "--screenshots";
  const bool recording = argc == 5 && mode == "--seed";
  char* seed_end = nullptr;
  const std::uint64_t seed = recording ? std::strtoull(argv[4], &seed_end, 10) : 1;
  if ((argc != 3 && !screenshots && !recording) || (recording && (*argv[4] == '\0' || *seed_end != '\0'))) {
    std::cerr << "usage: ravonik-make-demo DATA_DIR OUT_SCRIPT [--screenshots | --seed N]\n";
    return 2;
  }
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  if (!out) {
    std::cerr << "ravonik-make-demo: cannot write " << argv[2] << "\n";
    return 2;
  }
  ScriptRecorder recorder(
      out, seed,
      screenshots
          ? "The README's screenshots, made by ravonik-make-demo --screenshots: the title, a race in full\n"
            "swing, the final crash as the cars touch, and the game-over curtain. Replay it with\n"
            "--shots docs/screenshots."
          : "The demo session, made by ravonik-make-demo: a crash, bonuses, a clock expiry, a crash\n"
            "into game over, a second game left with the left button, and quit at the game-over wait.");
  if (recording) recorder.Data(DigestDataFiles(argv[1]));
  Driver driver(screenshots ? &recorder : nullptr);
  if (recording) driver.LetBonusesGo(seed);
  ReplayHeadlessBackend headless({std::cout, std::cerr});
  headless.SetMouseSource(&driver);
  DirectoryFileSystem files(argv[1]);
  const int status = RecordedRun(headless, files, recorder, {.game = {&driver}}).Run();
  out.close();
  std::cerr << "ravonik-make-demo: the game ended with status " << status << "\n";
  return out ? status : 1;
}
