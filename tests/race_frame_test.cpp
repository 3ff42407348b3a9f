// The race frame: a round's start, the fifteen steps of a frame, its hold and its engine tone.
#include "race/race_frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/random.h"
#include "race/frame_checks.h"
#include "race/hud.h"
#include "support/race_support.h"

namespace ravonik {
namespace {

using testing::RaceImage;
using testing::RaceWorld;
using testing::ScreenMatches;
using testing::ScreenModel;
using testing::ShowsText;

constexpr std::uint8_t kSentinel = 77;

// Mouse rows that choose each gear.
constexpr std::uint16_t kGearRow[6] = {0, 200, 130, 100, 50, 0};

// Paints a rectangle of the screen in a colour no race image uses there, to see what a frame covers.
void Paint(RaceWorld& w, int x1, int y1, int x2, int y2, std::uint8_t colour = kSentinel) {
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x) w.display().PutPixel(x, y, colour);
}

TEST(RoundStart, ClearsTheRoadAndPlacesEverything) {
  RaceWorld w;
  w.NewGame();
  for (int i = 0; i < 42; ++i) {
    w.ClearRoadObjects();
    w.Frame(static_cast<std::uint16_t>(200 + 5 * i), 100);
  }
  Game& g = w.g();
  g.Score = 1234;
  g.Clock = 777;
  g.UsedLives = 2;
  const std::uint8_t shown = g.ShownGear, edge = g.EdgeIndex;
  ASSERT_NE(edge, 0);
  Paint(w, 2, 100, 5, 100, 1);  // the road edges are not the road
  RoundStart(g);

  EXPECT_EQ(g.Gear, 1);
  EXPECT_EQ(g.PreviousX, 24);
  EXPECT_EQ(g.PlayerY, 430);
  const std::pair<int, int> places[5] = {{500, 30}, {120, 80}, {240, 130}, {50, 180}, {280, 230}};
  const RaceObject* objects[5] = {&g.Traffic[1], &g.Traffic[2], &g.Traffic[3], &g.Bonus, &g.Obstacle};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(objects[i]->Y, places[i].first) << "object " << i;
    EXPECT_EQ(objects[i]->X, places[i].second) << "object " << i;
  }
  EXPECT_EQ(g.Score, 1234);
  EXPECT_EQ(g.Clock, 777);
  EXPECT_EQ(g.UsedLives, 2);
  EXPECT_EQ(g.ShownGear, shown);
  EXPECT_EQ(g.EdgeIndex, edge);

  ScreenModel road;
  road.Fill(20, 1, 300, 478, 0);
  EXPECT_TRUE(ScreenMatches(w.display(), road, 20, 1, 300, 478));
  for (int x = 20; x <= 300; ++x) ASSERT_EQ(w.Pixel(x, 479), 15) << "the frame's bottom line stays";
  EXPECT_EQ(w.Pixel(2, 100), 1);

  // The mouse was reset and put at (320, 168): a mouse that has not moved since steers to 144 in
  // gear 1.
  struct Still : MouseSource {
    bool NextRead(MouseSample& s, bool& moved) override {
      s = {0, 9, 9};
      moved = false;
      return true;
    }
  } still;
  w.backend.SetMouseSource(&still);
  EXPECT_EQ(RaceFrame(g), FlowState::RaceFrame);
  EXPECT_EQ(g.PlayerX, 144);
  EXPECT_EQ(g.Gear, 1);
  w.backend.SetMouseSource(&w.mouse);
}

TEST(RaceFrame, FirstFrameBringsBackTheFirstCarBetweenTwentyAndOneFortyThree) {
  std::set<int> seen;
  RaceWorld w;
  w.NewGame();
  for (int round = 0; round < 60; ++round) {
    const int gear = 1 + round % 5;
    RoundStart(w.g());
    w.Frame(320, kGearRow[gear]);
    const RaceObject& car = w.g().Traffic[1];
    EXPECT_EQ(car.Y, 2 * gear + 3) << "gear " << gear;
    EXPECT_GE(car.X, 20);
    EXPECT_LE(car.X, 143);
    seen.insert(car.X);
  }
  EXPECT_GT(seen.size(), 25u) << "the column is picked at random";
}

TEST(RaceFrame, ObjectsComeBackOnlyPastRow488) {
  struct Case {
    int object;  // 1..3 traffic, 4 bonus, 5 obstacle
    int y_before;
    int y_after;  // after the frame; Gear + 3 or 2 * Gear + 3 when it came back
  } cases[] = {
      {1, 486, 488}, {1, 487, 5},   {2, 487, 5}, {3, 486, 488}, {4, 487, 488},
      {4, 488, 4},   {5, 487, 488}, {5, 488, 4}, {3, 1000, 5},
  };
  RaceWorld w;
  for (const Case& c : cases) {
    w.QuietRace();
    Game& g = w.g();
    RaceObject* o[6] = {nullptr, &g.Traffic[1], &g.Traffic[2], &g.Traffic[3], &g.Bonus, &g.Obstacle};
    o[c.object]->Y = static_cast<std::int16_t>(c.y_before);
    o[c.object]->X = 150;
    w.Frame(320, 200);
    EXPECT_EQ(o[c.object]->Y, c.y_after) << "object " << c.object << " from " << c.y_before;
    if (c.y_after > 100)
      EXPECT_EQ(o[c.object]->X, 150) << "it stays where it was";
    else
      EXPECT_TRUE(o[c.object]->X >= 20 && o[c.object]->X <= 259) << o[c.object]->X;
    // Drawn at 488 next frame, it lies below the screen; the bottom line stays white.
    w.Frame(320, 200);
    for (int x = 150; x <= 186; ++x) ASSERT_EQ(w.Pixel(x, 479), 15);
  }
}

TEST(RaceFrame, AReturningCarKeepsClearOfTheBonusAndObstacleWhereTheyStand) {
  RaceWorld w;
  for (int run = 0; run < 40; ++run) {
    w.QuietRace();
    Game& g = w.g();
    g.Traffic[1] = {487, 60};
    g.Traffic[2] = {200, 150};  // other cars are not considered
    // The bonus comes back after the car in the same step: the car avoids its old column. It counts
    // while it is hidden.
    g.Bonus = {488, 100};
    g.BonusHidden = true;
    g.Obstacle = {-300, 200};
    w.Frame(320, 200);
    const int x = g.Traffic[1].X;
    EXPECT_EQ(g.Traffic[1].Y, 5);
    EXPECT_TRUE(x <= 100 - 37 || x >= 100 + 37) << "run " << run << " x " << x;
    EXPECT_TRUE(x <= 200 - 37 || x >= 200 + 37) << "run " << run << " x " << x;
    EXPECT_TRUE(x >= 20 && x <= 259) << x;
    EXPECT_EQ(g.Bonus.Y, 4);
  }
}

TEST(RaceFrame, GearComesFromTheMouseRowComparedUnsigned) {
  const std::pair<std::uint16_t, int> bands[] = {{160, 1},    {159, 2},    {120, 2},   {119, 3}, {80, 3},
                                                 {79, 4},     {40, 4},     {39, 5},    {0, 5},   {479, 1},
                                                 {0x7FFF, 1}, {0x8000, 1}, {0xFFFF, 1}};
  RaceWorld w;
  for (const auto& [row, gear] : bands) {
    EXPECT_EQ(GearFromMouseY(row), gear) << "row " << row;
    w.QuietRace();
    w.g().Traffic[2] = {100, 150};
    w.Frame(320, row);
    EXPECT_EQ(w.g().Gear, gear) << "row " << row;
    EXPECT_EQ(w.g().Traffic[2].Y, 100 + 2 * gear) << "cars move two rows per gear";
    EXPECT_EQ(w.g().Bonus.Y, -2000 + gear) << "the bonus one row per gear";
  }
}

TEST(RaceFrame, FirstFrameScoresOneAndSoundsGearOneWhateverTheMouse) {
  RaceWorld w;
  for (std::uint16_t row : {0, 39, 100, 200, 0xFFFF})
    for (int game = 0; game < 4; ++game) {
      w.NewGame();
      const std::size_t before = w.backend.tones().size();
      w.Frame(400, row);
      EXPECT_EQ(w.g().Score, 1) << "row " << row;
      EXPECT_EQ(w.g().Clock, 2999);
      const std::vector<ToneEvent>& t = w.backend.tones();
      ASSERT_GT(t.size(), before);
      EXPECT_GE(t[before].hertz, 100u);
      EXPECT_LE(t[before].hertz, 149u);
    }
}

TEST(RaceFrame, ScoreAndClockAreSixteenBitAndWrap) {
  RaceWorld w;
  w.NewGame();
  w.g().Score = 32765;
  w.g().Gear = 5;  // as the previous frame chose it
  w.Frame(320, 0);
  EXPECT_EQ(w.g().Score, -32766);
  EXPECT_TRUE(ShowsText(w.display(), 515, 404, "-32766", 8, 6));
  w.Frame(320, 0);
  EXPECT_EQ(w.g().Score, -32761);
  EXPECT_TRUE(ShowsText(w.display(), 515, 404, "-32761", 8, 6));
}

TEST(RaceFrame, AChangeFromGearOneToFiveMakesAnElevenRowStrip) {
  RaceWorld w;
  w.QuietRace();
  Game& g = w.g();
  g.Traffic[2] = {100, 150};
  w.Frame(320, kGearRow[1]);  // drawn at 100, moved to 102
  w.Frame(320, kGearRow[5]);  // drawn at 102, moved to 112
  ASSERT_EQ(g.Traffic[2].Y, 112);
  Paint(w, 140, 95, 200, 111);
  w.Frame(320, kGearRow[1]);  // the strip is the previous gear's: rows 102..112, 37 columns
  ScreenModel m;
  m.Fill(140, 95, 200, 111, kSentinel);
  m.Fill(150, 102, 186, 112, 0);
  m.PutRaceImage(150, 112, RaceImage::Traffic2);
  EXPECT_TRUE(ScreenMatches(w.display(), m, 140, 95, 200, 112));
}

TEST(RaceFrame, EdgeIndexWrapsToZeroPastNine) {
  struct Case {
    int from, gear, to;
  } cases[] = {{9, 1, 0}, {8, 5, 0}, {4, 5, 9}, {5, 5, 0}, {0, 1, 1}, {3, 2, 5}, {7, 3, 0}, {6, 3, 9}};
  RaceWorld w;
  for (const Case& c : cases) {
    EXPECT_EQ(NextEdgeIndex(static_cast<std::uint8_t>(c.from), static_cast<std::uint8_t>(c.gear)), c.to);
    w.QuietRace();
    w.g().EdgeIndex = static_cast<std::uint8_t>(c.from);
    w.Frame(320, kGearRow[c.gear]);
    EXPECT_EQ(w.g().EdgeIndex, c.to) << "from " << c.from << " in gear " << c.gear;
    // This frame drew the phase it started with, at both edges.
    ScreenModel m;
    m.Edges(c.from);
    EXPECT_TRUE(ScreenMatches(w.display(), m, 2, 1, 5, 478)) << "phase " << c.from;
    EXPECT_TRUE(ScreenMatches(w.display(), m, 315, 1, 318, 478)) << "phase " << c.from;
  }
}

TEST(RaceFrame, PlayerXIsThreeEighthsOfTheMouseRoundedHalfAway) {
  const std::pair<std::uint16_t, int> table[] = {{0, 24},  {1, 24},    {3, 25},    {4, 26},   {5, 26},
                                                 {12, 29}, {320, 144}, {636, 263}, {639, 264}};
  RaceWorld w;
  for (const auto& [x, player] : table) {
    EXPECT_EQ(PlayerXFromMouseX(x), player) << "mouse " << x;
    w.QuietRace();
    w.Frame(x, 200);
    EXPECT_EQ(w.g().PlayerX, player) << "mouse " << x;
    EXPECT_EQ(w.g().PreviousX, player);
    EXPECT_EQ(w.Pixel(player, 430), testing::StandardImagePixel(RaceImage::Player, 0, 0));
  }
}

TEST(RaceFrame, SteeringErasesWhatTheMoveUncovers) {
  struct Case {
    int d;
    int bar_x1, bar_x2;  // columns of the erase bar, rows 430..474; none when x1 > x2
  } cases[] = {
      {35, 109, 143},   // more than 34: the whole old car
      {-35, 179, 213},  // to the left as well
      {34, 110, 144},   // the old car's left part, up to the new left column
      {-34, 178, 212},  // right part: PlayerX + 34 .. PreviousX + 34
      {-1, 178, 179},  {1, 143, 144}, {0, 1, 0},
  };
  RaceWorld w;
  for (const Case& c : cases) {
    w.QuietRace();
    w.g().PreviousX = static_cast<std::int16_t>(144 - c.d);
    Paint(w, 20, 428, 300, 476);
    w.Frame(320, 200);
    ScreenModel m;
    m.Fill(20, 428, 300, 476, kSentinel);
    if (c.bar_x1 <= c.bar_x2) m.Fill(c.bar_x1, 430, c.bar_x2, 474, 0);
    m.PutRaceImage(144, 430, RaceImage::Player);
    EXPECT_TRUE(ScreenMatches(w.display(), m, 20, 428, 300, 476)) << "d " << c.d;
  }
}

TEST(RaceFrame, ACollectedBonusIsBlackedOutOnceThenHiddenUntilItComesBack) {
  RaceWorld w;
  w.QuietRace();
  Game& g = w.g();
  GameImages& im = g.images;
  g.Bonus = {420, 180};                                // touches the car at 144: 36 columns apart
  ASSERT_EQ(w.Frame(320, 200), FlowState::RaceFrame);  // frame N: collected
  EXPECT_EQ(im.BonusImage, im.BlankImage);
  EXPECT_FALSE(g.BonusHidden);
  EXPECT_EQ(g.Score, 2 + 100);
  EXPECT_EQ(w.Pixel(180, 420), testing::StandardImagePixel(RaceImage::Bonus, 0, 0));

  w.Frame(320, 200);  // frame N + 1: erased and drawn black, then hidden
  EXPECT_TRUE(g.BonusHidden);
  ScreenModel black;
  black.Fill(180, 420, 216, 464, 0);
  EXPECT_TRUE(ScreenMatches(w.display(), black, 180, 420, 216, 464));
  EXPECT_TRUE(ShowsText(w.display(), 515, 404, "103", 8, 6));
  EXPECT_EQ(g.Score, 103) << "a hidden bonus gives nothing, even over the car";

  Paint(w, 180, 419, 216, 470);
  w.Frame(320, 200);  // frame N + 2: neither erased nor drawn
  ScreenModel untouched;
  untouched.Fill(180, 419, 216, 470, kSentinel);
  EXPECT_TRUE(ScreenMatches(w.display(), untouched, 180, 419, 216, 470));
  EXPECT_EQ(g.Bonus.Y, 423) << "it moves on while hidden";
  EXPECT_EQ(g.Score, 104);

  g.Bonus.Y = 488;
  w.Frame(320, 200);  // back at the top with its picture
  EXPECT_FALSE(g.BonusHidden);
  EXPECT_EQ(im.BonusImage, im.BonusImageSaved);
  EXPECT_EQ(g.Bonus.Y, 4);
  const int x = g.Bonus.X;
  w.Frame(320, 200);
  EXPECT_EQ(w.Pixel(x, 4), testing::StandardImagePixel(RaceImage::Bonus, 0, 0));
}

TEST(RaceFrame, TheBonusIsHiddenByItsHandleNotByItsPixels) {
  RaceWorld w;
  w.QuietRace();
  Game& g = w.g();
  GameImages& im = g.images;
  // A black picture that is not BlankImage: drawn, never hidden, and still collectable.
  const unsigned size = w.display().ImageSize(0, 0, 34, 43);
  std::vector<std::uint8_t> black(im.BlankImage, im.BlankImage + size);
  im.BonusImage = black.data();
  g.Bonus = {200, 180};
  w.Frame(320, 200);
  EXPECT_FALSE(g.BonusHidden);
  g.Bonus = {420, 180};
  w.Frame(320, 200);
  EXPECT_EQ(im.BonusImage, im.BlankImage) << "collected";
  EXPECT_EQ(g.Score, 3 + 100);
  w.Frame(320, 200);
  EXPECT_TRUE(g.BonusHidden);
}

TEST(RaceFrame, DrawingBelowTheScreenShowsOnlyTheRowsOnIt) {
  RaceWorld w;
  w.QuietRace();
  Game& g = w.g();
  g.Traffic[2] = {470, 200};
  g.Obstacle = {488, 60};  // drawn from row 488 down to 531, then it comes back
  const std::vector<std::uint8_t> before = testing::Snapshot(w.display());
  w.Frame(320, 200);
  ScreenModel m;
  m.Fill(200, 468, 236, 470, 0);
  m.PutRaceImage(200, 470, RaceImage::Traffic2);
  m.Fill(200, 479, 236, 479, 15);  // the bottom line put back under it
  EXPECT_TRUE(ScreenMatches(w.display(), m, 200, 468, 236, 479));
  for (int x = 40; x <= 120; ++x)
    for (int y = 440; y <= 479; ++y)
      ASSERT_EQ(w.Pixel(x, y), before[static_cast<std::size_t>(y) * kScreenWidth + x]) << x << "," << y;
  EXPECT_EQ(g.Obstacle.Y, 4);
}

// The race as its rules describe it, frame by frame, for a fixed seed and mouse path: where every
// object is drawn, the gear, the edges, the score and the clock.
struct ModelRace {
  RandomGenerator rng;
  int y[5] = {500, 120, 240, 50, 280}, x[5] = {30, 80, 130, 180, 230};
  int gear = 1, shown = 0, edge = 0, score = 0, clock = 3000, previous_x = 24, player_x = 0;
  // The last frame's drawing.
  int drawn_x[5] = {}, drawn_y[5] = {}, drawn_step[5] = {}, drawn_edge = 0;

  explicit ModelRace(std::uint64_t seed) { rng.Seed(seed); }

  void Frame(int mx, int my) {
    score += gear;
    clock -= 1;
    rng.Below(50);  // the engine tone
    for (int i = 0; i < 5; ++i) {
      drawn_x[i] = x[i];
      drawn_y[i] = y[i];
      drawn_step[i] = i < 3 ? 2 * gear : gear;
    }
    gear = my < 40 ? 5 : my < 80 ? 4 : my < 120 ? 3 : my < 160 ? 2 : 1;
    if (shown != gear) shown = gear;
    for (int i = 0; i < 5; ++i) y[i] += i < 3 ? 2 * gear : gear;
    for (int i = 0; i < 5; ++i) {
      if (y[i] <= 488) continue;
      if (i < 3) {
        int nx;
        do nx = 20 + static_cast<int>(rng.Below(240));
        while (!((nx <= x[3] - 37 || nx >= x[3] + 37) && (nx <= x[4] - 37 || nx >= x[4] + 37)));
        x[i] = nx;
        y[i] = 2 * gear + 3;
      } else {
        x[i] = 20 + static_cast<int>(rng.Below(240));
        y[i] = gear + 3;
      }
    }
    player_x = (3 * mx + 4) / 8 + 24;
    previous_x = player_x;
    drawn_edge = edge;
    edge = edge + gear > 9 ? 0 : edge + gear;
  }
};

TEST(RaceFrame, TheWholeScreenAfterThirtyFramesFollowsTheRules) {
  for (std::uint64_t seed : {5u, 11u}) {
    RaceWorld w(seed);
    ModelRace model(seed);
    w.NewGame();
    for (int k = 1; k <= 30; ++k) {
      const int mx = 300 + 7 * k, my = k <= 10 ? 200 : k <= 20 ? 100 : 130;
      ASSERT_EQ(w.Frame(static_cast<std::uint16_t>(mx), static_cast<std::uint16_t>(my)),
                FlowState::RaceFrame);
      model.Frame(mx, my);
    }
    ASSERT_EQ(w.g().Traffic[1].X, model.x[0]) << "the model follows the same random numbers";

    ScreenModel m = ScreenModel::TitleScreen();
    m.Hud();
    m.Text(515, 404, std::to_string(model.score), 8);
    m.Text(515, 390, std::to_string(model.clock / 100), 7);
    m.Dial(model.shown);
    m.Fill(20, 1, 300, 478, 0);
    const RaceImage images[5] = {RaceImage::Traffic1, RaceImage::Traffic2, RaceImage::Traffic3,
                                 RaceImage::Bonus, RaceImage::Obstacle};
    for (int i = 0; i < 5; ++i) {
      m.Fill(model.drawn_x[i], model.drawn_y[i] - model.drawn_step[i], model.drawn_x[i] + 36,
             model.drawn_y[i], 0);
      m.PutRaceImage(model.drawn_x[i], model.drawn_y[i], images[i]);
    }
    m.PutRaceImage(model.player_x, 430, RaceImage::Player);
    m.Edges(model.drawn_edge);
    EXPECT_TRUE(ScreenMatches(w.display(), m)) << "seed " << seed;
    // Each frame adds the gear the frame before it chose: 10 x 1, then 1 + 9 x 3, then 3 + 9 x 2.
    EXPECT_EQ(w.g().Score, 59);
    EXPECT_EQ(model.score, 59);
  }
}

TEST(RaceFrame, TheHoldFollowsAbsoluteDeadlinesBetweenDrawingAndButtons) {
  RaceWorld w;
  w.NewGame();
  const std::uint64_t t0 = w.Now();
  // Each frame works for 3 ms before its hold; the fourth is slow and takes 25 ms.
  std::vector<std::uint64_t> start, present, buttons;
  std::vector<std::uint64_t> reads_at_present;
  std::vector<bool> car_drawn_at_present;
  w.backend.on_present = [&](Display& d, std::uint64_t now) {
    present.push_back(now);
    reads_at_present.push_back(w.mouse.reads());
    car_drawn_at_present.push_back(d.GetPixel(w.g().PlayerX + 1, 431) ==
                                   testing::StandardImagePixel(RaceImage::Player, 1, 1));
  };
  for (int k = 1; k <= 7; ++k) {
    const std::uint16_t mx = static_cast<std::uint16_t>(200 + 20 * k);
    w.mouse.Frame(
        mx, 200, 0,
        [&, k] {
          start.push_back(w.Now());
          w.backend.SleepUntil(w.Now() + (k == 4 ? 25'000 : 3'000));
        },
        [&] { buttons.push_back(w.Now()); });
    ASSERT_EQ(RaceFrame(w.g()), FlowState::RaceFrame);
  }
  // The first hold sets the pace from its own moment; the slow frame moves the deadlines on instead
  // of sending the next frames after the missed ones.
  std::vector<std::uint64_t> want_buttons = {13'000, 23'000, 33'000, 58'000, 68'000, 78'000, 88'000};
  for (std::uint64_t& t : want_buttons) t += t0;
  EXPECT_EQ(buttons, want_buttons);
  // The next frame starts at the button read of the one before: no time outside the hold.
  for (std::size_t k = 1; k < start.size(); ++k) EXPECT_EQ(start[k], buttons[k - 1]);
  // One present per frame, after the frame's drawing and its position read, before its buttons.
  ASSERT_EQ(present.size(), 7u);
  for (std::size_t k = 0; k < present.size(); ++k) {
    EXPECT_EQ(reads_at_present[k], 2 * k + 1) << "frame " << k + 1;
    EXPECT_TRUE(car_drawn_at_present[k]) << "frame " << k + 1;
    EXPECT_EQ(present[k], start[k] + (k == 3 ? 25'000 : 3'000));
  }
  EXPECT_EQ(kFramePeriodMicroseconds, 10'000u);
}

TEST(RaceFrame, TheEngineTonePulsesOnceAFrameAtTheGearBeforeIt) {
  RaceWorld w;
  w.NewGame();
  const int gears[] = {5, 3, 4, 2, 1, 5, 5};
  int previous = 1;
  std::vector<std::optional<unsigned>> tone_at_present;
  w.backend.on_present = [&](Display&, std::uint64_t) { tone_at_present.push_back(w.backend.tone()); };
  for (int gear : gears) {
    const std::size_t first = w.backend.tones().size();
    w.Frame(320, kGearRow[gear]);
    const std::vector<ToneEvent> t(w.backend.tones().begin() + static_cast<std::ptrdiff_t>(first),
                                   w.backend.tones().end());
    ASSERT_GE(t.size(), 2u);
    const unsigned low = 50 + 50 * static_cast<unsigned>(previous);
    EXPECT_GE(t[0].hertz, low) << "gear " << previous;
    EXPECT_LE(t[0].hertz, low + 49) << "gear " << previous;
    EXPECT_EQ(t[1].hertz, 0u) << "switched off in the same frame";
    for (std::size_t i = 1; i < t.size(); ++i) EXPECT_EQ(t[i].hertz, 0u);
    EXPECT_FALSE(w.backend.tone().has_value());
    previous = gear;
  }
  for (const auto& tone : tone_at_present) EXPECT_FALSE(tone.has_value()) << "silent while a frame is held";
}

TEST(RaceFrame, TheToneCoversItsWholeRangeInAGear) {
  RaceWorld w;
  w.NewGame();
  w.g().Gear = 1;
  std::set<unsigned> heard;
  for (int k = 0; k < 1500; ++k) {
    w.ClearRoadObjects();
    const std::size_t first = w.backend.tones().size();
    w.Frame(320, 200);
    heard.insert(w.backend.tones()[first].hertz);
  }
  EXPECT_EQ(heard.size(), 50u);
  EXPECT_EQ(*heard.begin(), 100u);
  EXPECT_EQ(*heard.rbegin(), 149u);
}

}  // namespace
}  // namespace ravonik
