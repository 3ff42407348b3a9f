// Collisions, the bonus pick-up, the clock and its expiry, and the crash sequence.
#include "race/frame_checks.h"

#include "assets/data_files.h"
#include "race/hud.h"

namespace ravonik {

bool TouchesPlayer(const Game& g, std::int16_t drawn_y, std::int16_t x) {
  // At least two rows of overlap; one free column at either side is allowed.
  return 387 < drawn_y && drawn_y < 473 && g.PlayerX - 37 < x && x < g.PlayerX + 37;
}

namespace {

// Where an object was drawn in this frame: it has been moved down by its step since.
std::int16_t DrawnRow(const RaceObject& o, int step) {
  return Add16(o.Y, -step);
}

// One more life spent, its icon greyed.
void SpendLife(Game& g) {
  ++g.UsedLives;
  GreyIcon(g, g.UsedLives);
}

}  // namespace

FlowState FrameChecks(Game& g) {
  for (int i = 1; i <= 3; ++i)
    if (TouchesPlayer(g, DrawnRow(g.Traffic[i], 2 * g.Gear), g.Traffic[i].X)) return FlowState::CrashSequence;
  if (TouchesPlayer(g, DrawnRow(g.Obstacle, g.Gear), g.Obstacle.X)) return FlowState::CrashSequence;

  GameImages& im = g.images;
  if (TouchesPlayer(g, DrawnRow(g.Bonus, g.Gear), g.Bonus.X) && im.BonusImage != im.BlankImage) {
    im.BonusImage = im.BlankImage;
    DrawNumber(g, g.Score, kScoreRow, 0);
    g.Score = Add16(g.Score, kBonusPoints);
    g.Notify(FlowState::BonusPickup);
  }

  g.platform.ToneOff();

  if (g.Clock >= 0) return FlowState::RaceFrame;
  // The clock has run out: a life is spent and, while lives remain, the round goes on.
  g.Notify(FlowState::ClockExpiry);
  SpendLife(g);
  if (g.UsedLives == 3) return FlowState::GameOver;
  DrawNumber(g, static_cast<std::int16_t>(g.Clock / 100), kClockRow, 0);
  g.Clock = kClockPeriod;
  return FlowState::RaceFrame;
}

FlowState CrashSequence(Game& g) {
  g.Notify(FlowState::CrashSequence);
  for (int f = 1; f <= 7; ++f) {
    g.art.ReadArtHeader(kCrashFrameFiles[f - 1]);
    for (int r = 1; r <= kArtSize; ++r) {
      for (int c = 1; c <= kArtSize; ++c) {
        const std::uint8_t v = g.art.ReadArtPixel();
        if (kSpriteWindow.Contains(c, r))
          g.gfx.PutPixel(g.PlayerX + c - kSpriteWindow.left, g.PlayerY + r - kSpriteWindow.top, v);
      }
    }
    g.art.CloseArt();
    g.platform.Pause(20 * f + 200);
  }
  SpendLife(g);
  g.platform.ToneOff();
  if (g.UsedLives == 3) return FlowState::GameOver;
  g.platform.Pause(300);
  return FlowState::RoundStart;
}

}  // namespace ravonik
