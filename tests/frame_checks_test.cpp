// The end of a frame: collisions, the bonus, the clock and its expiry, and the crash sequence.
#include "race/frame_checks.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "race/hud.h"
#include "race/race_frame.h"
#include "support/race_support.h"

namespace ravonik {
namespace {

using testing::RaceImage;
using testing::RaceWorld;
using testing::ScreenMatches;
using testing::ScreenModel;
using testing::ShowsLifeIcons;
using testing::ShowsText;

enum class Kind { Car, Bonus, Obstacle };

// The touching rows and columns that the table pins down: a drawn row y' of 388 to 472 and a
// distance of -36 to 36 columns, both ends included. For a car in gear 5, Y 482 gives y' = 482 -
// 10 = 472 and touches, while Y 483 gives 473 and does not. A bonus in gear 5 reaches the same y'
// from Y 477, since it loses the gear just once.
TEST(FrameChecks, CollisionGeometryAtItsEdges) {
  struct Case {
    Kind kind;
    int gear;
    int y;   // the object's Y after the frame moved it
    int dx;  // X - PlayerX
    bool touches;
  } cases[] = {
      // Cars were drawn at y' = Y - 2 * Gear.
      {Kind::Car, 1, 388 + 2, 36, true},
      {Kind::Car, 1, 387 + 2, 36, false},
      {Kind::Car, 1, 473 + 2, 0, false},
      {Kind::Car, 1, 472 + 2, -36, true},
      {Kind::Car, 1, 472 + 2, 36, true},
      {Kind::Car, 1, 430, 37, false},
      {Kind::Car, 1, 430, -37, false},
      {Kind::Car, 1, 388 + 2, -37, false},
      {Kind::Car, 3, 394, 0, true},   // y' 388
      {Kind::Car, 3, 393, 0, false},  // y' 387, not 390
      {Kind::Car, 5, 482, 0, true},   // y' 472
      {Kind::Car, 5, 483, 0, false},
      // The bonus and the obstacle were drawn at y' = Y - Gear.
      {Kind::Obstacle, 2, 390, 0, true},  // y' 388, not 386
      {Kind::Obstacle, 2, 389, 0, false},
      {Kind::Obstacle, 1, 474, 0, false},  // y' 473, not 472
      {Kind::Obstacle, 1, 473, -36, true},
      {Kind::Obstacle, 4, 440, 37, false},
      {Kind::Bonus, 2, 390, 36, true},
      {Kind::Bonus, 2, 389, 0, false},
      {Kind::Bonus, 1, 474, 0, false},
      {Kind::Bonus, 5, 477, -36, true},
      {Kind::Bonus, 5, 440, -37, false},
  };
  RaceWorld w;
  for (const Case& c : cases) {
    w.QuietRace();
    Game& g = w.g();
    // A touched bonus leaves BonusImage equal to BlankImage, and a blank bonus gives no points, so
    // the picture is put back before each case; otherwise a later bonus case could miss for the
    // wrong reason.
    g.images.BonusImage = g.images.BonusImageSaved;
    g.BonusHidden = false;
    g.Gear = static_cast<std::uint8_t>(c.gear);
    // A reference, so the assignment below places the object in the game itself. The initialiser's
    // order is Y, then X.
    RaceObject& o = c.kind == Kind::Car ? g.Traffic[2] : c.kind == Kind::Bonus ? g.Bonus : g.Obstacle;
    o = {static_cast<std::int16_t>(c.y), static_cast<std::int16_t>(g.PlayerX + c.dx)};
    const std::int16_t score = g.Score;
    // The checks run alone, without a frame around them, so nothing moves the object first and Y
    // is used just as the table gives it.
    const FlowState next = FrameChecks(g);
    const std::string what = "kind " + std::to_string(static_cast<int>(c.kind)) + " gear " +
                             std::to_string(c.gear) + " Y " + std::to_string(c.y) + " dx " +
                             std::to_string(c.dx);
    // Touching a bonus pays 100 and blanks its picture but lets the race go on; touching a car or
    // the obstacle shows in the returned state instead.
    if (c.kind == Kind::Bonus) {
      EXPECT_EQ(next, FlowState::RaceFrame) << what;
      EXPECT_EQ(g.Score, c.touches ? score + 100 : score) << what;
      EXPECT_EQ(g.images.BonusImage == g.images.BlankImage, c.touches) << what;
    } else {
      EXPECT_EQ(next, c.touches ? FlowState::CrashSequence : FlowState::RaceFrame) << what;
    }
  }
}

// With PlayerX 24 the touching columns run from -12 to 60, so X = -1 must hit. Read as an unsigned
// 16-bit number it would be 65535 and miss.
TEST(FrameChecks, ComparisonsAreSigned) {
  RaceWorld w;
  w.QuietRace();
  Game& g = w.g();
  g.PlayerX = 24;
  g.Traffic[1] = {432, -1};  // 25 columns left of the car
  EXPECT_EQ(FrameChecks(g), FlowState::CrashSequence);
  // The column now matches exactly, so the far negative Y is what has to make this car miss.
  // Overwriting Traffic[1] also takes away the car that crashed above.
  g.Traffic[1] = {-30000, 24};
  EXPECT_EQ(FrameChecks(g), FlowState::RaceFrame);
}

// The car, the obstacle and the bonus all lie within 36 columns of the player at 144: 6 right, 24
// left and straight ahead. The crash must win over the bonus and be counted once, however many
// objects touch.
TEST(FrameChecks, TwoObjectsInOneFrameCostOneLifeAndNoBonus) {
  RaceWorld w;
  w.QuietRace();
  Game& g = w.g();
  g.Traffic[1] = {430, 150};
  g.Obstacle = {430, 120};
  g.Bonus = {400, 144};
  ASSERT_EQ(w.Frame(320, 200), FlowState::CrashSequence);
  // The frame itself still adds its one point. A bonus taken as well would have made this 102.
  EXPECT_EQ(g.Score, 2) << "no bonus in a collision frame";
  EXPECT_NE(g.images.BonusImage, g.images.BlankImage);
  EXPECT_EQ(CrashSequence(g), FlowState::RoundStart);
  EXPECT_EQ(g.UsedLives, 1);
  EXPECT_TRUE(ShowsLifeIcons(w.display(), {true, false, false}));
}

// The score runs 97, 98 after the empty frame, then 99 as drawn by the pick-up frame and 199 after
// the bonus. The crash frame adds its own point and draws 200, so the bonus survives the crash.
TEST(FrameChecks, APickUpErasesTheOldScoreAndCountsEvenBeforeACrash) {
  RaceWorld w;
  w.NewGame();
  Game& g = w.g();
  g.Score = 97;
  w.ClearRoadObjects();
  ASSERT_EQ(w.Frame(320, 200), FlowState::RaceFrame);
  w.ClearRoadObjects();
  g.Bonus = {420, 150};
  ASSERT_EQ(w.Frame(320, 200), FlowState::RaceFrame);
  EXPECT_EQ(g.Score, 99 + 100);
  // The 99 drawn by this frame was erased before the addition: the panel is black there now.
  ScreenModel panel = ScreenModel::TitleScreen();
  panel.Hud();
  // The rectangle is 48 by 8 pixels, where the score's digits stand. Comparing it with a panel
  // without digits catches any remains of the 99.
  EXPECT_TRUE(ScreenMatches(w.display(), panel, 515, 404, 562, 411));
  g.Traffic[3] = {430, 144};
  ASSERT_EQ(w.Frame(320, 200), FlowState::CrashSequence);
  EXPECT_TRUE(ShowsText(w.display(), 515, 404, "200", 8, 6));
  EXPECT_EQ(g.Score, 200);
}

// What marks a bonus as collected is its blank picture, so both values of BonusHidden are tried
// with the bonus in touching range. The score stays exactly as it was because FrameChecks does not
// add the frame's own point.
TEST(FrameChecks, ACollectedBonusGivesNothingWhateverBonusHiddenSays) {
  RaceWorld w;
  w.QuietRace();
  Game& g = w.g();
  g.images.BonusImage = g.images.BlankImage;
  g.BonusHidden = false;
  g.Bonus = {420, 144};
  const std::int16_t score = g.Score;
  EXPECT_EQ(FrameChecks(g), FlowState::RaceFrame);
  EXPECT_EQ(g.Score, score);
  g.BonusHidden = true;
  EXPECT_EQ(FrameChecks(g), FlowState::RaceFrame);
  EXPECT_EQ(g.Score, score);
}

TEST(Clock, APeriodLastsThreeThousandAndOneFrames) {
  RaceWorld w;
  w.NewGame();
  // After frame k of the period the clock holds 3000 - k, and the panel shows that divided by 100
  // without its fraction: frame 100 has 2900 and shows 29, frame 101 has 2899 and shows 28. Frame
  // 3001 has -1, which still shows as 0. Frame 3002 is the first of the next period and shows 29
  // again.
  const std::map<int, std::string> shown = {{1, "29"},   {100, "29"}, {101, "28"}, {2900, "1"},
                                            {2901, "0"}, {3000, "0"}, {3001, "0"}, {3002, "29"}};
  std::map<int, bool> seen;
  w.backend.set_record_tones(false);
  // The text is checked as each frame is presented, since the expiry erases the 0 again before
  // frame 3001 returns.
  w.backend.on_present = [&](Display& d, std::uint64_t) {
    const int frame = static_cast<int>(w.g().race_frames);
    if (auto it = shown.find(frame); it != shown.end()) {
      EXPECT_TRUE(ShowsText(d, 515, 390, it->second, 7, 3)) << "frame " << frame;
      seen[frame] = true;
    }
  };
  const std::uint64_t start = w.Now();
  for (int k = 1; k <= 3000; ++k) {
    // Done before each frame, so that no collision can cost a life and the one life lost at the
    // end is the clock's.
    w.ClearRoadObjects();
    ASSERT_EQ(w.Frame(320, 200), FlowState::RaceFrame) << k;
    ASSERT_EQ(w.g().UsedLives, 0) << k;
  }
  EXPECT_EQ(w.g().Clock, 0);
  w.ClearRoadObjects();
  // Drops the events of the first 3000 frames, so the trace below holds just what frame 3001 did.
  w.trace.Clear();
  EXPECT_EQ(w.Frame(320, 200), FlowState::RaceFrame);
  EXPECT_EQ(w.trace.Trace(), "ClockExpiry F>RaceFrame");
  EXPECT_EQ(w.g().UsedLives, 1);
  // The clock is refilled within the expiry frame and not counted down again until the next one,
  // which is why each period has the same length.
  EXPECT_EQ(w.g().Clock, 3000);
  EXPECT_EQ(w.g().Score, 3001);
  // At 100 frames a second the period takes 30 s of the clock.
  EXPECT_EQ(w.Now() - start, 3001 * kFramePeriodMicroseconds);
  ScreenModel icons = ScreenModel::TitleScreen();
  icons.LifeIcon(1, true);
  EXPECT_TRUE(ScreenMatches(w.display(), icons, 456, 431, 501, 476));
  // The expiry erased the 0; the next frame shows 29 and nothing else.
  ScreenModel panel = ScreenModel::TitleScreen();
  panel.Hud();
  EXPECT_TRUE(ScreenMatches(w.display(), panel, 515, 390, 562, 397));
  w.ClearRoadObjects();
  w.Frame(320, 200);
  // Proves that each listed frame was really presented and checked; without this the test would
  // pass even if the hook were never called.
  EXPECT_EQ(seen.size(), shown.size());
}

// The frame takes the clock from 0 to -1, but the collision is looked at first and ends the frame.
// The clock stays negative through the crash and the new round, so the next frame expires at once
// and costs a second life.
TEST(Clock, ACrashInTheExpiryFrameComesFirstAndTheExpiryFollowsNextRound) {
  RaceWorld w;
  w.NewGame();
  Game& g = w.g();
  g.Clock = 0;
  w.ClearRoadObjects();
  g.Traffic[2] = {430, 144};
  ASSERT_EQ(w.Frame(320, 200), FlowState::CrashSequence);
  EXPECT_EQ(g.Clock, -1);
  EXPECT_EQ(g.UsedLives, 0);
  EXPECT_TRUE(ShowsText(w.display(), 515, 390, "0", 7, 3));
  ASSERT_EQ(CrashSequence(g), FlowState::RoundStart);
  EXPECT_EQ(g.UsedLives, 1);
  // CrashSequence just returns the next state, so the test has to run the new round itself. The
  // round must not refill the clock, or the pending expiry would be lost.
  RoundStart(g);
  EXPECT_EQ(g.Clock, -1);
  w.trace.Clear();
  EXPECT_EQ(w.Frame(320, 200), FlowState::RaceFrame);
  EXPECT_EQ(w.trace.Trace(), "ClockExpiry F>RaceFrame");
  EXPECT_EQ(g.UsedLives, 2);
  EXPECT_EQ(g.Clock, 3000);
}

// An expiry that leaves lives erases the 0, but the last one keeps it on the panel. Only the third
// icon is grey because UsedLives was set to 2 by hand, without the two earlier losses being drawn.
TEST(Clock, TheThirdExpiryEndsTheGameWithZeroOnThePanel) {
  RaceWorld w;
  w.NewGame();
  Game& g = w.g();
  g.Clock = 0;
  g.UsedLives = 2;
  EXPECT_EQ(w.Frame(320, 200), FlowState::GameOver);
  EXPECT_EQ(g.UsedLives, 3);
  EXPECT_TRUE(ShowsText(w.display(), 515, 390, "0", 7, 3));
  EXPECT_TRUE(ShowsLifeIcons(w.display(), {false, false, true}));
}

// The crash frame counts like any other, from 1235 to 1234. The crash pictures and the new round
// then leave the clock alone, and the next frame takes it to 1233.
TEST(Clock, ACrashNeitherStopsNorResetsIt) {
  RaceWorld w;
  w.NewGame();
  Game& g = w.g();
  g.Clock = 1235;
  w.ClearRoadObjects();
  g.Obstacle = {430, 144};
  ASSERT_EQ(w.Frame(320, 200), FlowState::CrashSequence);
  ASSERT_EQ(CrashSequence(g), FlowState::RoundStart);
  RoundStart(g);
  EXPECT_EQ(g.Clock, 1234);
  w.Frame(320, 200);
  EXPECT_EQ(g.Clock, 1233);
}

TEST(Clock, AnExpiryThatLeavesLivesChangesNothingOnTheRoad) {
  // Two races with the same seed and mouse, one of them with its clock run out.
  RaceWorld a(7), b(7);
  a.NewGame();
  b.NewGame();
  // The clock of b reaches 0 in the first frame and -1 in the second, so the expiry falls inside
  // the run, with two more frames after it to show any later difference.
  b.g().Clock = 1;
  for (int k = 0; k < 4; ++k) {
    const std::uint16_t x = static_cast<std::uint16_t>(100 + 40 * k), y = static_cast<std::uint16_t>(30 * k);
    ASSERT_EQ(a.Frame(x, y), FlowState::RaceFrame);
    ASSERT_EQ(b.Frame(x, y), FlowState::RaceFrame);
    // Holds a's picture of columns 0 to 320 as the expected one for b. The columns further right
    // are left out because the clock and the life icons there must differ.
    ScreenModel road;
    for (int yy = 0; yy < kScreenHeight; ++yy)
      for (int xx = 0; xx <= 320; ++xx) road.at(xx, yy) = a.Pixel(xx, yy);
    EXPECT_TRUE(ScreenMatches(b.display(), road, 0, 0, 320, 479)) << "frame " << k + 1;
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(a.g().Traffic[i].Y, b.g().Traffic[i].Y);
    EXPECT_EQ(a.g().Obstacle.X, b.g().Obstacle.X);
    EXPECT_EQ(a.g().PreviousX, b.g().PreviousX);
    EXPECT_EQ(a.g().Gear, b.g().Gear);
  }
  EXPECT_EQ(b.g().UsedLives, 1);
  // The expiry is traced before the end of the frame it happens in, so the three frames after it
  // are the second, third and fourth.
  EXPECT_EQ(b.trace.Trace(), "GameStart RoundStart F>RaceFrame ClockExpiry F>RaceFrame*3");
}

// Crash pictures with black pixels in their window and values that differ from picture to picture.
std::uint8_t CrashPixel(int f, int r, int c, int version = 0) {
  // Black pixels are included on purpose: a crash picture covers what lies under it even where it
  // is 0, and drawing that skipped zeros would show here.
  if ((r + c + f) % 9 == 0) return 0;
  // The result stays within 1 to 250, so it is never mistaken for black. Changing the picture or
  // the version shifts it by an amount that 250 does not divide: row 2, column 7 of picture 1 is
  // 91 in version 0 and 141 in version 1.
  return static_cast<std::uint8_t>(1 + (f * 31 + r * 5 + c * 7 + version * 50) % 250);
}

void WriteCrashPictures(const testing::TempDir& dir, int version = 0) {
  for (int f = 1; f <= 7; ++f)
    testing::WriteSprite(dir, "CARDEAD" + std::to_string(f) + ".ART",
                         [=](int r, int c) { return CrashPixel(f, r, c, version); });
}

// The crash window of picture f at the player's car, every value including 0, over the screen it
// was drawn on.
ScreenModel CrashOver(const std::vector<std::uint8_t>& before, int player_x, int f, int version) {
  ScreenModel m;
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x)
      m.at(x, y) = before[static_cast<std::size_t>(y) * kScreenWidth + x];
  // Rows 2 to 45 and columns 6 to 40 of the picture are shown, 44 by 35 pixels. With the player at
  // 144 they cover columns 144 to 178 and rows 430 to 473 of the screen.
  for (int r = 2; r <= 45; ++r)
    for (int c = 6; c <= 40; ++c) m.at(player_x + c - 6, 430 + r - 2) = CrashPixel(f, r, c, version);
  return m;
}

TEST(CrashSequence, SevenPicturesFromDiskWithGrowingPausesThenANewRound) {
  RaceWorld w(1, [](const testing::TempDir& dir) { WriteCrashPictures(dir); });
  for (int crash = 1; crash <= 2; ++crash) {
    // The pictures are read at every crash: the second one shows the files as they are then.
    const int version = crash - 1;
    if (crash == 2) WriteCrashPictures(w.dir, version);
    w.QuietRace();
    Game& g = w.g();
    g.UsedLives = static_cast<std::uint8_t>(crash - 1);
    g.Traffic[1] = {430, 150};
    ASSERT_EQ(w.Frame(320, 200), FlowState::CrashSequence);
    // Taken after the crash frame was drawn and before the first picture, as the background each
    // crash picture is expected to lie on.
    const std::vector<std::uint8_t> before = testing::Snapshot(w.display());
    std::vector<std::uint64_t> times;
    int step = 0;
    w.backend.on_present = [&](Display& d, std::uint64_t now) {
      ++step;
      times.push_back(now);
      EXPECT_FALSE(w.backend.tone().has_value()) << "silent in the pauses";
      // There are eight presents: seven pictures, then the grey icon with the seventh picture
      // still on the road.
      const int f = std::min(step, 7);
      EXPECT_TRUE(ScreenMatches(d, CrashOver(before, 144, f, version), 0, 0, 639, 429))
          << "crash " << crash << " picture " << f;
      // One column more on each side and one row more below than the crash window, so a picture
      // drawn too wide or too low is caught. The rows from 430 down are not compared in full
      // because the life icon changes there.
      EXPECT_TRUE(ScreenMatches(d, CrashOver(before, 144, f, version), 143, 430, 179, 474))
          << "crash " << crash << " picture " << f;
      const bool greyed = ScreenMatches(
          d,
          [&] {
            ScreenModel icon;
            icon.LifeIcon(crash, true);
            return icon;
          }(),
          456 + 60 * (crash - 1), 431, 501 + 60 * (crash - 1), 476);
      EXPECT_EQ(greyed, step == 8) << "the icon turns grey after the seventh picture";
    };
    std::optional<std::uint64_t> round_start;
    w.trace.on_event = [&](const Game&, FlowState e) {
      if (e == FlowState::RoundStart) round_start = w.Now();
    };
    const std::uint64_t t0 = w.Now();
    ASSERT_EQ(CrashSequence(g), FlowState::RoundStart);
    EXPECT_EQ(g.UsedLives, crash);
    RoundStart(g);
    // Both hooks refer to variables of this pass of the loop, so they must go before it ends; the
    // next pass runs a frame that would call them. They stay set through RoundStart, whose event
    // is needed for round_start.
    w.backend.on_present = nullptr;
    w.trace.on_event = nullptr;
    // Picture f is followed by a pause of 200 + 20 * f ms: 220 after the first, 240 after the
    // second, up to 340 after the seventh. The last entry is the grey icon. Comparing the whole
    // list also fails on a present too many.
    const std::vector<std::uint64_t> want = {t0,
                                             t0 + 220'000,
                                             t0 + 460'000,
                                             t0 + 720'000,
                                             t0 + 1'000'000,
                                             t0 + 1'300'000,
                                             t0 + 1'620'000,
                                             t0 + 1'960'000};
    EXPECT_EQ(times, want) << "crash " << crash;
    ASSERT_TRUE(round_start.has_value());
    EXPECT_EQ(*round_start, t0 + 2'260'000) << "300 ms before the next round";
  }
}

TEST(CrashSequence, TheThirdLifeEndsTheGameWithTheLastPictureOnTheRoad) {
  RaceWorld w(1, [](const testing::TempDir& dir) { WriteCrashPictures(dir); });
  w.QuietRace();
  Game& g = w.g();
  g.UsedLives = 2;
  g.Obstacle = {430, 150};
  ASSERT_EQ(w.Frame(320, 200), FlowState::CrashSequence);
  const std::vector<std::uint8_t> before = testing::Snapshot(w.display());
  const std::uint64_t t0 = w.Now();
  EXPECT_EQ(CrashSequence(g), FlowState::GameOver);
  EXPECT_EQ(g.UsedLives, 3);
  EXPECT_EQ(w.Now() - t0, 1'960'000u) << "no pause for a round that will not come";
  // Stops at column 439, left of the life icons, so the third icon turning grey does not count as
  // a difference.
  EXPECT_TRUE(ScreenMatches(w.display(), CrashOver(before, 144, 7, 0), 0, 0, 439, 479));
}

TEST(CrashSequence, AMissingOrDamagedFileEndsTheProgramThenWithTheRaceOnScreen) {
  struct Case {
    const char* file;
    bool directory;  // a folder in place of the file: it opens but cannot be read
    int status;
    int pictures_shown;  // crash pictures on the road when the program ends
  } cases[] = {
      {"CARDEAD1.ART", false, 2, 0}, {"CARDEAD4.ART", false, 2, 3}, {"CARDEAD7.ART", true, 5, 6},
      {"CARBPROF.ART", false, 2, 7}, {"CARBPROF.ART", true, 5, 7},
  };
  for (const Case& c : cases) {
    // A new world for each case, since the last one had a file removed and its program ended.
    RaceWorld w(1, [](const testing::TempDir& dir) { WriteCrashPictures(dir); });
    w.QuietRace();
    Game& g = w.g();
    g.Traffic[3] = {430, 140};
    ASSERT_EQ(w.Frame(320, 200), FlowState::CrashSequence);
    const std::vector<std::uint8_t> before = testing::Snapshot(w.display());
    // Removed after the crash frame has run, which shows that the file is read during the crash
    // sequence and not kept from the start of the race.
    w.dir.Remove(c.file);
    if (c.directory) std::filesystem::create_directory(w.dir.path() / c.file);
    const std::uint64_t t0 = w.Now();
    EXPECT_EQ(testing::EndStatus([&] { CrashSequence(g); }), c.status) << c.file;
    const std::string report = c.status == 2 ? "Runtime error 002 at " : "Runtime error 005 at ";
    EXPECT_TRUE(w.backend.stdout_text().starts_with(report)) << c.file << ": " << w.backend.stdout_text();
    EXPECT_TRUE(w.display().IsOpen()) << "the race stays on the screen";
    EXPECT_EQ(w.backend.console(), "");
    // The life is counted after the seventh picture and before CARBPROF.ART is read, so it is
    // already gone when the icon file fails.
    EXPECT_EQ(g.UsedLives, c.pictures_shown == 7 ? 1 : 0) << c.file;
    // The time passed once that many pictures have had their pauses. With CARDEAD4.ART missing,
    // three were shown and 220 + 240 + 260 = 720 ms went by before the fourth was asked for.
    const int pauses[] = {0, 220'000, 460'000, 720'000, 1'000'000, 1'300'000, 1'620'000, 1'960'000};
    EXPECT_EQ(w.Now() - t0, static_cast<std::uint64_t>(pauses[c.pictures_shown])) << c.file;
    // With no picture drawn, the whole screen must be untouched, icons included; CrashOver has no
    // picture 0 to compare with.
    if (c.pictures_shown == 0)
      EXPECT_EQ(testing::Snapshot(w.display()), before) << c.file;
    else
      EXPECT_TRUE(ScreenMatches(w.display(), CrashOver(before, 144, c.pictures_shown, 0), 0, 0, 439, 479))
          << c.file;
  }
}

TEST(ClockExpiry, AMissingIconFileEndsTheProgramWithTheRaceOnScreen) {
  RaceWorld w;
  w.QuietRace();
  // The next frame takes the clock below 0 and so needs the icon file, with no crash involved.
  w.g().Clock = 0;
  w.dir.Remove("CARBPROF.ART");
  EXPECT_EQ(testing::EndStatus([&] { w.Frame(320, 200); }), 2);
  EXPECT_TRUE(w.backend.stdout_text().starts_with("Runtime error 002 at "));
  EXPECT_TRUE(w.display().IsOpen());
  // As in a crash, the life is counted before the icon file is read, so the failed read does not
  // undo it.
  EXPECT_EQ(w.g().UsedLives, 1);
  EXPECT_EQ(w.Pixel(144, 430), testing::StandardImagePixel(RaceImage::Player, 0, 0));
}

}  // namespace
}  // namespace ravonik
