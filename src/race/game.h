// The whole game's state: zero at program start, with the platform it runs on.
#pragma once

#include <cstdint>
#include <vector>

#include "assets/game_images.h"
#include "assets/sprite_reader.h"
#include "assets/title_screen.h"
#include "input/mouse.h"
#include "platform/platform.h"

namespace ravonik {

// A moving race item: its top row and left column.
struct RaceObject {
  std::int16_t Y = 0;
  std::int16_t X = 0;
};

// The game flow's moments, one name each. The flow runs through its states, Title to Quit; a race
// frame or a crash returns the state that comes next (RaceFrame: the next frame). BonusPickup and
// ClockExpiry happen inside a race frame and are never a state of their own: observers, such as the
// replay trace, are told of them as events, as they are told when a game, a round, a crash, the
// game over or the quit begins.
enum class FlowState {
  Title,
  GameStart,
  RoundStart,
  RaceFrame,
  BonusPickup,
  ClockExpiry,
  CrashSequence,
  GameOver,
  Quit
};

struct Game;

// Watches a game without changing it.
class GameObserver {
 public:
  virtual ~GameObserver() = default;
  // At the end of every race frame, with the state it leads to.
  virtual void OnFrameEnd(const Game&, FlowState /*next*/) {}
  virtual void OnEvent(const Game&, FlowState /*event*/) {}
};

struct Game {
  explicit Game(Platform& p) : platform(p), gfx(p.display()), mouse(p), art(p) {}
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;

  Platform& platform;
  Display& gfx;
  MouseDriver mouse;
  SpriteReader art;
  GameImages images;
  TitleBandBuffer title_band;

  RaceObject Traffic[4];  // 1..3
  RaceObject Bonus, Obstacle;
  std::uint8_t Gear = 0;
  std::uint8_t ShownGear = 0;
  std::uint8_t EdgeIndex = 0;
  std::uint8_t UsedLives = 0;
  bool BonusHidden = false;
  std::int16_t PlayerX = 0, PreviousX = 0, PlayerY = 0;
  std::int16_t Score = 0, Clock = 0;

  // Race frames begun in this run, counted from 1.
  std::uint64_t race_frames = 0;
  // Told of every event and every frame's end, one after another in this order.
  std::vector<GameObserver*> observers;

  void Notify(FlowState e) const {
    for (GameObserver* o : observers) o->OnEvent(*this, e);
  }
  void NotifyFrameEnd(FlowState next) const {
    for (GameObserver* o : observers) o->OnFrameEnd(*this, next);
  }
};

// Signed 16-bit addition that wraps, as the score and the clock do.
constexpr std::int16_t Add16(std::int16_t a, int b) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint16_t>(a) + b));
}

}  // namespace ravonik
