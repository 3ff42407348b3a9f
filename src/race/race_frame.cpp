// The race frame: panel numbers, engine tone, moving objects, steering and the road edges.
#include "race/race_frame.h"

#include <cstdlib>

#include "race/frame_checks.h"
#include "race/hud.h"

namespace ravonik {
namespace {

// A random left column for an object coming back at the top: 20..259.
std::int16_t RandomRoadX(Game& g) {
  return static_cast<std::int16_t>(20 + g.platform.Random(240));
}

// True when column x keeps an image's width plus two columns away from the object.
bool ClearOf(int x, const RaceObject& o) {
  return x <= o.X - 37 || x >= o.X + 37;
}

void DrawObject(Game& g, const RaceObject& o, int step, Image image) {
  g.gfx.Bar(o.X, o.Y - step, o.X + 36, o.Y);
  g.gfx.PutImage(o.X, o.Y, image, NormalPut);
}

}  // namespace

std::uint8_t GearFromMouseY(std::uint16_t y) {
  std::uint8_t gear = 1;
  if (y < 160) gear = 2;
  if (y < 120) gear = 3;
  if (y < 80) gear = 4;
  if (y < 40) gear = 5;
  return gear;
}

std::int16_t PlayerXFromMouseX(std::uint16_t x) {
  // 3x/8 rounded half away from zero; x is never negative, so adding a half before the
  // truncating division rounds it.
  return static_cast<std::int16_t>((3 * x + 4) / 8 + 24);
}

std::uint8_t NextEdgeIndex(std::uint8_t index, std::uint8_t gear) {
  const int next = index + gear;
  return static_cast<std::uint8_t>(next > 9 ? 0 : next);
}

void RoundStart(Game& g) {
  g.Notify(FlowState::RoundStart);
  g.gfx.Bar(20, 1, 300, 478);
  g.Gear = 1;
  g.mouse.MouseReset();
  g.mouse.MouseSetPosition(320, 168);
  g.PreviousX = 24;
  g.PlayerY = 430;
  g.Traffic[1] = {500, 30};
  g.Traffic[2] = {120, 80};
  g.Traffic[3] = {240, 130};
  g.Bonus = {50, 180};
  g.Obstacle = {280, 230};
}

FlowState RaceFrame(Game& g) {
  ++g.race_frames;
  GameImages& im = g.images;

  // 1. Panel numbers: erase the old values, count, draw the new ones.
  DrawNumber(g, g.Score, kScoreRow, 0);
  DrawNumber(g, static_cast<std::int16_t>(g.Clock / 100), kClockRow, 0);
  g.Score = Add16(g.Score, g.Gear);
  g.Clock = Add16(g.Clock, -1);
  DrawNumber(g, g.Score, kScoreRow, kScoreColour);
  DrawNumber(g, static_cast<std::int16_t>(g.Clock / 100), kClockRow, kClockColour);

  // 2. Engine tone, higher with every gear.
  g.platform.ToneOn(50 + 50 * g.Gear + g.platform.Random(50));

  // 3. Steering and gear input.
  const MouseState input = g.mouse.MouseRead();

  // 4-6. Erase strips and images, in the previous frame's gear.
  for (int i = 1; i <= 3; ++i) DrawObject(g, g.Traffic[i], 2 * g.Gear, im.TrafficImage[i]);
  if (!g.BonusHidden) DrawObject(g, g.Bonus, g.Gear, im.BonusImage);
  if (im.BonusImage == im.BlankImage) g.BonusHidden = true;
  DrawObject(g, g.Obstacle, g.Gear, im.ObstacleImage);

  // 7-8. This frame's gear and its dial.
  g.Gear = GearFromMouseY(input.Y);
  if (g.ShownGear != g.Gear) {
    DrawGearDial(g, g.Gear);
    g.ShownGear = g.Gear;
  }

  // 9. Move everything down, putting back the frame's bottom line under each object.
  g.gfx.SetColor(15);
  RaceObject* movers[5] = {&g.Traffic[1], &g.Traffic[2], &g.Traffic[3], &g.Bonus, &g.Obstacle};
  for (int i = 0; i < 5; ++i) {
    RaceObject& o = *movers[i];
    g.gfx.Line(o.X, 479, o.X + 36, 479);
    o.Y = Add16(o.Y, i < 3 ? 2 * g.Gear : g.Gear);
  }

  // 10.
  g.platform.ToneOff();

  // 11. Objects past the bottom come back at the top.
  for (int i = 1; i <= 3; ++i) {
    RaceObject& car = g.Traffic[i];
    if (car.Y <= kComeBackRow) continue;
    std::int16_t x;
    do {
      x = RandomRoadX(g);
    } while (!(ClearOf(x, g.Bonus) && ClearOf(x, g.Obstacle)));
    car.X = x;
    car.Y = static_cast<std::int16_t>(2 * g.Gear + 3);
  }
  if (g.Bonus.Y > kComeBackRow) {
    g.Bonus.X = RandomRoadX(g);
    g.Bonus.Y = static_cast<std::int16_t>(g.Gear + 3);
    im.BonusImage = im.BonusImageSaved;
    g.BonusHidden = false;
  }
  if (g.Obstacle.Y > kComeBackRow) {
    g.Obstacle.X = RandomRoadX(g);
    g.Obstacle.Y = static_cast<std::int16_t>(g.Gear + 3);
  }

  // 12. The player's car follows the mouse; bars erase what the move uncovers.
  g.PlayerX = PlayerXFromMouseX(input.X);
  const int d = g.PlayerX - g.PreviousX;
  const int top = g.PlayerY, bottom = g.PlayerY + 44;
  if (std::abs(d) > 34)
    g.gfx.Bar(g.PreviousX, top, g.PreviousX + 34, bottom);
  else if (d > 0)
    g.gfx.Bar(g.PreviousX, top, g.PlayerX, bottom);
  else if (d < 0)
    g.gfx.Bar(g.PreviousX + 34, top, g.PlayerX + 34, bottom);
  g.gfx.PutImage(g.PlayerX, g.PlayerY, im.PlayerImage, NormalPut);
  g.PreviousX = g.PlayerX;

  // 13. Road edges.
  g.gfx.PutImage(2, 1, im.EdgeFrame[g.EdgeIndex], NormalPut);
  g.gfx.PutImage(315, 1, im.EdgeFrame[g.EdgeIndex], NormalPut);
  g.EdgeIndex = NextEdgeIndex(g.EdgeIndex, g.Gear);

  // The frame is drawn: hold it to its period, then read the buttons as late as possible.
  g.platform.Hold(kFramePeriodMicroseconds);

  // 14. Buttons: left first.
  const MouseState buttons = g.mouse.MouseRead();
  FlowState next;
  if (BitTest(buttons.Buttons, 0) == 1)
    next = FlowState::GameOver;
  else if (BitTest(buttons.Buttons, 1) == 1)
    next = FlowState::Quit;
  else
    next = FrameChecks(g);  // 15.
  g.NotifyFrameEnd(next);
  return next;
}

}  // namespace ravonik
