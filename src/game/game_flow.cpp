// The state machine of the game flow, with a new game's set-up and the game-over curtain.
#include "game/game_flow.h"

#include "game/startup.h"
#include "race/frame_checks.h"
#include "race/hud.h"
#include "race/race_frame.h"

namespace ravonik {

void GameStart(Game& g) {
  g.Notify(FlowState::GameStart);
  g.UsedLives = 0;
  g.Score = 0;
  g.Clock = kClockPeriod;
  DrawHud(g);
  g.platform.Pause(kGameStartSettleMilliseconds);
}

FlowState GameOver(Game& g) {
  g.Notify(FlowState::GameOver);
  // A band of sixteen greys sweeps down the road one row per step and leaves colour 16 behind.
  for (int i = 1; i <= 480; ++i) {
    for (int c = 16; c <= 31; ++c) {
      g.gfx.SetColor(c);
      g.gfx.Line(20, i + c - 16, 300, i + c - 16);
    }
    g.platform.Hold(kCurtainStepMicroseconds);
  }
  g.gfx.SetColor(15);
  g.gfx.Line(20, 479, 300, 479);
  for (;;) {
    const MouseState m = g.mouse.MouseRead();
    if (BitTest(m.Buttons, 0) == 1) return FlowState::GameStart;
    if (BitTest(m.Buttons, 1) == 1) return FlowState::Quit;
  }
}

void RunGameFlow(Game& g) {
  FlowState state = FlowState::Title;
  for (;;) {
    switch (state) {
      case FlowState::Title:
        state = Title(g);
        break;
      case FlowState::GameStart:
        GameStart(g);
        state = FlowState::RoundStart;
        break;
      case FlowState::RoundStart:
        RoundStart(g);
        state = FlowState::RaceFrame;
        break;
      case FlowState::BonusPickup:
      case FlowState::ClockExpiry:
        // Moments inside a race frame, never returned as a state: the race goes on.
      case FlowState::RaceFrame:
        state = RaceFrame(g);
        break;
      case FlowState::CrashSequence:
        state = CrashSequence(g);
        break;
      case FlowState::GameOver:
        state = GameOver(g);
        break;
      case FlowState::Quit:
        Quit(g);
    }
  }
}

}  // namespace ravonik
