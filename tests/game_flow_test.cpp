// The game flow: its transitions, what a new game and a new round set, the game-over curtain and
// its wait, and long runs of games.
#include "game/game_flow.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "race/frame_checks.h"
#include "race/hud.h"
#include "race/race_frame.h"
#include "support/race_support.h"

namespace ravonik {
namespace {

using testing::RaceImage;
using testing::RaceWorld;
using testing::ScreenMatches;
using testing::ScreenModel;
using testing::ShowsText;

// Bits of a sample's button field, which comes before x and y. They can be joined, so {L | R, 0,
// 0} is one read with both buttons down.
constexpr std::uint8_t L = kLeftButton, R = kRightButton;

// Each case queues its whole mouse input first, then runs the flow from the title until it quits
// and compares the recorded events with one string. The flow reads once per test at the title and
// in the game-over wait, but twice per race frame: first for the position, then for the buttons.
TEST(GameFlow, TransitionsFollowTheTableInItsOrder) {
  struct Case {
    const char* what;
    std::function<void(RaceWorld&)> script;
    // Events in the order they happened. "F>X" is a race frame and the state it led to, and "*3"
    // means the entry came three times running.
    std::string trace;
    std::function<void(RaceWorld&)> check = {};
  };
  // Puts a car on the player's car (PlayerX 144 at mouse X 320) before the frame draws it.
  auto crash = [](RaceWorld& w) { return [&w] { w.g().Traffic[1] = {430, 144}; }; };
  const Case cases[] = {
      {"title: right quits",
       [](RaceWorld& w) {
         w.mouse.Add({R, 0, 0});
       },
       "Quit"},
      {"title: both buttons quit, the right is tested first",
       [](RaceWorld& w) {
         // With both bits set in one read, only the order of the two tests decides. Testing the
         // left first would start a game and put "GameStart" in the trace.
         w.mouse.Add({L | R, 0, 0});
       },
       "Quit"},
      {"title: left starts a game; race: right quits",
       [](RaceWorld& w) {
         w.mouse.Add({L, 0, 0});
         w.mouse.Frame(320, 200, R);
       },
       "GameStart RoundStart F>Quit Quit"},
      {"race: left ends the game; wait: right quits",
       [](RaceWorld& w) {
         w.mouse.Add({L, 0, 0});
         w.mouse.Frames(320, 200, 3);
         w.mouse.Frame(320, 200, L);
         w.mouse.Add({R, 0, 0});
       },
       "GameStart RoundStart F>RaceFrame*3 F>GameOver GameOver Quit"},
      {"race: both buttons end the game, the left is tested first",
       [](RaceWorld& w) {
         w.mouse.Add({L, 0, 0});
         w.mouse.Frame(320, 200, L | R);
         w.mouse.Add({R, 0, 0});
       },
       "GameStart RoundStart F>GameOver GameOver Quit"},
      {"race: buttons held only at the position read are ignored",
       [](RaceWorld& w) {
         // Two single reads make up one race frame here, so the buttons can differ between them.
         // If those of the position read counted, the trace would show F>GameOver in place of
         // F>RaceFrame.
         w.mouse.Add({L, 0, 0});
         w.mouse.Add({L | R, 320, 200});
         w.mouse.Add({0, 320, 200});
         w.mouse.Frame(320, 200, R);
       },
       "GameStart RoundStart F>RaceFrame F>Quit Quit"},
      {"race: a collision crashes and a new round follows",
       [&](RaceWorld& w) {
         w.mouse.Add({L, 0, 0});
         w.mouse.Frame(320, 200, 0, crash(w));
         w.mouse.Frame(320, 200, R);
       },
       "GameStart RoundStart F>CrashSequence CrashSequence RoundStart F>Quit Quit",
       [](RaceWorld& w) { EXPECT_EQ(w.g().UsedLives, 1); }},
      {"race: a crash on the third life ends the game",
       [&](RaceWorld& w) {
         w.mouse.Add({L, 0, 0});
         // The lives have to be set from inside the frame: the script runs before the flow, and
         // GameStart would put UsedLives back to 0. From 2 the crash makes it 3, and the trace
         // goes to GameOver instead of a new RoundStart.
         w.mouse.Frame(320, 200, 0, [&w, hit = crash(w)] {
           w.g().UsedLives = 2;
           hit();
         });
         w.mouse.Add({R, 0, 0});
       },
       "GameStart RoundStart F>CrashSequence CrashSequence GameOver Quit",
       [](RaceWorld& w) { EXPECT_EQ(w.g().UsedLives, 3); }},
      {"race: a left click in a collision frame ends the game and costs no life",
       [&](RaceWorld& w) {
         w.mouse.Add({L, 0, 0});
         // The click wins over the collision: the trace has no CrashSequence, so nothing takes a
         // life and UsedLives stays 0.
         w.mouse.Frame(320, 200, L, crash(w));
         w.mouse.Add({R, 0, 0});
       },
       "GameStart RoundStart F>GameOver GameOver Quit", [](RaceWorld& w) { EXPECT_EQ(w.g().UsedLives, 0); }},
      {"race: the clock below 0 with lives left goes on in the same round",
       [](RaceWorld& w) {
         w.mouse.Add({L, 0, 0});
         // Clock is changed inside the frame because GameStart sets it to 3000. The expiry shows
         // as an event before the frame's own entry, and no RoundStart follows it.
         w.mouse.Frame(320, 200, 0, [&w] { w.g().Clock = -1; });
         w.mouse.Frame(320, 200, R);
       },
       "GameStart RoundStart ClockExpiry F>RaceFrame F>Quit Quit",
       [](RaceWorld& w) {
         EXPECT_EQ(w.g().UsedLives, 1);
         // The expiry filled the clock again to 3000, and one count has been taken from it since.
         EXPECT_EQ(w.g().Clock, 2999);
       }},
      {"race: the clock below 0 on the third life ends the game",
       [](RaceWorld& w) {
         w.mouse.Add({L, 0, 0});
         w.mouse.Frame(320, 200, 0, [&w] {
           w.g().Clock = -1;
           w.g().UsedLives = 2;
         });
         w.mouse.Add({R, 0, 0});
       },
       "GameStart RoundStart ClockExpiry F>GameOver GameOver Quit"},
      {"race: a collision in the expiry frame comes first",
       [&](RaceWorld& w) {
         w.mouse.Add({L, 0, 0});
         // Both reasons to lose a life meet in one frame, but only the crash is handled: one life
         // goes and no ClockExpiry is recorded.
         w.mouse.Frame(320, 200, 0, [&w, hit = crash(w)] {
           w.g().Clock = -1;
           hit();
         });
         w.mouse.Frame(320, 200, R);
       },
       "GameStart RoundStart F>CrashSequence CrashSequence RoundStart F>Quit Quit",
       [](RaceWorld& w) {
         EXPECT_EQ(w.g().UsedLives, 1);
         // Neither the crash nor RoundStart fills the clock, so it has only counted on from -1.
         EXPECT_EQ(w.g().Clock, -2);
       }},
      {"wait: left starts a new game",
       [](RaceWorld& w) {
         w.mouse.Add({L, 0, 0});
         w.mouse.Frame(320, 200, L);
         // Four reads with no button keep the flow waiting and leave no mark in the trace. The
         // fifth read, with the left button, starts the new game.
         w.mouse.Add({0, 0, 0}, 4);
         w.mouse.Add({L, 0, 0});
         w.mouse.Frame(320, 200, R);
       },
       "GameStart RoundStart F>GameOver GameOver GameStart RoundStart F>Quit Quit"},
      {"wait: both buttons start a new game, the left is tested first",
       [](RaceWorld& w) {
         w.mouse.Add({L, 0, 0});
         w.mouse.Frame(320, 200, L);
         w.mouse.Add({L | R, 0, 0});
         w.mouse.Frame(320, 200, R);
       },
       "GameStart RoundStart F>GameOver GameOver GameStart RoundStart F>Quit Quit"},
      {"a left press held from the title ends the game at its first button test",
       [](RaceWorld& w) {
         // One held state for the title read and both reads of the first frame: the mouse has not
         // moved since the round set it to (320, 168).
         w.mouse.Add({L, 600, 10}, 3);
         // Two reads with the button up keep the wait going, so the quit comes from the right
         // press after them and not from the held left one.
         w.mouse.Add({0, 0, 0}, 2);
         w.mouse.Add({R, 0, 0});
       },
       "GameStart RoundStart F>GameOver GameOver Quit",
       [](RaceWorld& w) {
         // 144 is the PlayerX that belongs to mouse X 320, so the frame used the position set by
         // the round and not the 600 of the held samples.
         EXPECT_EQ(w.g().PlayerX, 144);
         EXPECT_EQ(w.g().Gear, 1);
       }},
      {"a left press held from the game-over wait ends the new game at once",
       [](RaceWorld& w) {
         w.mouse.Add({L, 0, 0});
         w.mouse.Frame(320, 200, L);
         // The three held reads are used by the wait, which starts the new game, and then by the
         // position read and the button test of its first frame, which end it.
         w.mouse.Add({L, 0, 0}, 3);
         w.mouse.Add({R, 0, 0});
       },
       "GameStart RoundStart F>GameOver GameOver GameStart RoundStart F>GameOver GameOver Quit"},
  };
  for (const Case& c : cases) {
    // A world of its own for each case, so that lives, clock and unread input of one case cannot
    // reach the next.
    RaceWorld w;
    c.script(w);
    EXPECT_EQ(w.RunFlow(), 0) << c.what;
    EXPECT_EQ(w.trace.Trace(), c.trace) << c.what;
    // A sample left over would mean that the flow made fewer reads than the script planned, even
    // if the trace happened to match.
    EXPECT_TRUE(w.mouse.Empty()) << c.what;
    if (c.check) c.check(w);
  }
}

// Calls GameStart and RoundStart directly, without the flow. Every field is first given a known
// mark, so the test sees what each call sets and also what it must leave alone.
TEST(GameFlow, NewGamesAndRoundsSetTheStateOfTheirTable) {
  struct Field {
    const char* name;
    // Reading and writing through long lets bytes, 16-bit numbers, flags and a picture comparison
    // share one table.
    std::function<long(Game&)> get;
    std::function<void(Game&, long)> set;
    std::optional<long> game_start, round_start;  // nothing: left as it was
  };
  auto i16 = [](long v) { return static_cast<std::int16_t>(v); };
  auto u8 = [](long v) { return static_cast<std::uint8_t>(v); };
  std::vector<Field> fields = {
      {"UsedLives",
       [](Game& g) { return long{g.UsedLives}; },
       [=](Game& g, long v) { g.UsedLives = u8(v); },
       0,
       {}},
      {"Score", [](Game& g) { return long{g.Score}; }, [=](Game& g, long v) { g.Score = i16(v); }, 0, {}},
      {"Clock", [](Game& g) { return long{g.Clock}; }, [=](Game& g, long v) { g.Clock = i16(v); }, 3000, {}},
      {"Gear", [](Game& g) { return long{g.Gear}; }, [=](Game& g, long v) { g.Gear = u8(v); }, {}, 1},
      {"PreviousX",
       [](Game& g) { return long{g.PreviousX}; },
       [=](Game& g, long v) { g.PreviousX = i16(v); },
       {},
       24},
      {"PlayerY",
       [](Game& g) { return long{g.PlayerY}; },
       [=](Game& g, long v) { g.PlayerY = i16(v); },
       {},
       430},
      {"PlayerX",
       [](Game& g) { return long{g.PlayerX}; },
       [=](Game& g, long v) { g.PlayerX = i16(v); },
       {},
       {}},
      {"ShownGear",
       [](Game& g) { return long{g.ShownGear}; },
       [=](Game& g, long v) { g.ShownGear = u8(v); },
       {},
       {}},
      {"EdgeIndex",
       [](Game& g) { return long{g.EdgeIndex}; },
       [=](Game& g, long v) { g.EdgeIndex = u8(v); },
       {},
       {}},
      {"BonusHidden",
       [](Game& g) { return long{g.BonusHidden}; },
       [](Game& g, long v) { g.BonusHidden = v & 1; },
       {},
       {}},
      {"BonusImage is BlankImage",
       [](Game& g) { return long{g.images.BonusImage == g.images.BlankImage}; },
       [](Game& g, long v) { g.images.BonusImage = v & 1 ? g.images.BlankImage : g.images.BonusImageSaved; },
       {},
       {}},
  };
  const char* names[5] = {"Traffic[1]", "Traffic[2]", "Traffic[3]", "Bonus", "Obstacle"};
  // In the order of the names, each pair is Y and then X, as RoundStart must leave them.
  const long places[5][2] = {{500, 30}, {120, 80}, {240, 130}, {50, 180}, {280, 230}};
  for (int i = 0; i < 5; ++i) {
    // Returns a reference so that the setters write into the game itself. The index is captured by
    // value because the functions built from it are used after the loop has ended.
    auto object = [i](Game& g) -> RaceObject& {
      // The traffic cars count from 1: i = 0 gives Traffic[1], i = 2 gives Traffic[3], then 3 is
      // the bonus and 4 the obstacle.
      return i < 3 ? g.Traffic[i + 1] : i == 3 ? g.Bonus : g.Obstacle;
    };
    fields.push_back({names[i],
                      [=](Game& g) { return long{object(g).Y}; },
                      [=](Game& g, long v) { object(g).Y = i16(v); },
                      {},
                      places[i][0]});
    fields.push_back({names[i],
                      [=](Game& g) { return long{object(g).X}; },
                      [=](Game& g, long v) { object(g).X = i16(v); },
                      {},
                      places[i][1]});
  }

  RaceWorld w;
  // At program start everything is zero and the bonus shows its own picture.
  for (const Field& f : fields) EXPECT_EQ(f.get(w.g()), 0) << f.name << " at start";

  for (int moment = 0; moment < 2; ++moment) {
    // Every field gets a value of its own, then the moment comes.
    std::vector<long> before;
    // Marks run from 3 to 23 for GameStart and from 8 to 28 for RoundStart. They fit in a byte,
    // and none equals the value its field should be set to. The odd step of 5 flips the lowest
    // bit, so the two fields that keep only that bit are tried in both states: BonusHidden gets 12
    // and then 17, so false and then true.
    long mark = 3 + 5 * moment;
    for (const Field& f : fields) {
      f.set(w.g(), mark++);
      // Read back instead of keeping the mark, since the two-way fields store only its lowest bit.
      before.push_back(f.get(w.g()));
    }
    if (moment == 0)
      GameStart(w.g());
    else
      RoundStart(w.g());
    for (std::size_t i = 0; i < fields.size(); ++i) {
      const std::optional<long>& want = moment == 0 ? fields[i].game_start : fields[i].round_start;
      // An empty expectation means the field must still hold what was read back before the call.
      EXPECT_EQ(fields[i].get(w.g()), want ? *want : before[i])
          << fields[i].name << (moment == 0 ? " at GameStart" : " at RoundStart");
    }
  }
}

TEST(GameFlow, ANewGameAfterGameOverResetsScoreClockAndIconsButNotTheDialOrTheHiddenBonus) {
  RaceWorld w;
  Game& g = w.g();
  std::vector<std::function<void()>> checks;
  w.mouse.Add({L, 0, 0});
  // Game 1 in gear 3: the bonus is collected in its first frame, the clock runs out in its second.
  w.mouse.Frame(320, 100, 0, [&] { g.Bonus = {420, 180}; });
  w.mouse.Frame(320, 100, 0, [&] { g.Clock = -1; });
  w.mouse.Frame(320, 100, L);
  // This read belongs to the game-over wait of game 1. Its callback looks at the old state and
  // marks the screen while no new game has started; with no button in the sample, the wait goes on
  // to the next read.
  w.mouse.Add({0, 0, 0}, 1, [&] {
    EXPECT_TRUE(g.BonusHidden);
    EXPECT_EQ(g.UsedLives, 1);
    // A mark on the dial shows whether it is drawn again.
    w.display().PutPixel(341, 411, 77);
  });
  w.mouse.Add({L, 0, 0});
  // Game 2's first frame, in the gear the dial already shows.
  w.mouse.Frame(320, 100, 0, {}, [&] {
    // GameStart set the score to 0 and the clock to 3000; one finished frame then added a point
    // and took one count. The panel shows the clock in hundreds, so 2999 reads as "29".
    EXPECT_EQ(g.Score, 1);
    EXPECT_EQ(g.Clock, 2999);
    EXPECT_EQ(g.UsedLives, 0);
    EXPECT_TRUE(ShowsText(w.display(), 515, 404, "1", 8, 6));
    EXPECT_TRUE(ShowsText(w.display(), 515, 390, "29", 7, 6));
    // The expected panel is built from the title picture plus a fresh HUD, so any rest of game 1's
    // panel, such as the mark of its lost life, would show as a difference.
    ScreenModel icons = ScreenModel::TitleScreen();
    icons.Hud();
    icons.Text(515, 404, "1", 8);
    icons.Text(515, 390, "29", 7);
    EXPECT_TRUE(ScreenMatches(w.display(), icons, 453, 366, 639, 479)) << "icons in colour, panel fresh";
    // Neither GameStart nor RoundStart touches ShownGear, so a game that begins in the gear last
    // shown gives the dial no reason to be drawn, and the mark survives.
    EXPECT_EQ(w.Pixel(341, 411), 77) << "the dial is not redrawn";
    EXPECT_TRUE(g.BonusHidden);
    EXPECT_EQ(g.images.BonusImage, g.images.BlankImage);
    // The bonus at (50, 180) was not drawn.
    ScreenModel road;
    // Y 50, X 180 lies inside this rectangle, so a drawn bonus would differ from the bare road.
    EXPECT_TRUE(ScreenMatches(w.display(), road, 180, 40, 216, 96));
  });
  // A change of gear draws the dial again.
  w.mouse.Frame(320, 200, 0, {},
                [&] { EXPECT_EQ(w.Pixel(341, 411), testing::StandardSpritePixel("KPDPIC_1.ART", 1, 1)); });
  w.mouse.Frame(320, 200, R);
  EXPECT_EQ(w.RunFlow(), 0);
  EXPECT_EQ(
      w.trace.Trace(),
      "GameStart RoundStart BonusPickup F>RaceFrame ClockExpiry F>RaceFrame F>GameOver GameOver GameStart "
      "RoundStart F>RaceFrame*2 F>Quit Quit");
  EXPECT_TRUE(w.mouse.Empty());
}

TEST(GameFlow, AMissingIconFileEndsTheProgramAtTheGameStart) {
  // The icon file is removed while the world is being set up, so the program itself starts
  // normally and the loss is only met once a game begins.
  RaceWorld w(1, [](const testing::TempDir& dir) { dir.Remove("CARBPROF.ART"); });
  w.mouse.Add({L, 0, 0});
  EXPECT_EQ(w.RunFlow(), 2);
  EXPECT_TRUE(w.backend.stdout_text().starts_with("Runtime error 002 at ")) << w.backend.stdout_text();
  // The event is recorded before the files are needed, so GameStart appears although it failed,
  // and no round follows.
  EXPECT_EQ(w.trace.Trace(), "GameStart");
  EXPECT_TRUE(w.display().IsOpen());
  EXPECT_TRUE(ScreenMatches(w.display(), ScreenModel::TitleScreen())) << "the title is still on the screen";
}

TEST(GameOver, TheCurtainSweepsTheRoadAndTheWaitTakesLeftFirst) {
  RaceWorld w;
  w.NewGame();
  // Five frames with the mouse at X 100, 150, 200, 250 and 300 give the curtain a road in use to
  // cover, not just a fresh one.
  for (int k = 0; k < 5; ++k) w.Frame(static_cast<std::uint16_t>(100 + 50 * k), 200);
  const std::vector<std::uint8_t> before = testing::Snapshot(w.display());
  auto old = [&](int x, int y) { return before[static_cast<std::size_t>(y) * kScreenWidth + x]; };
  std::vector<std::uint64_t> times;
  int step = 0;
  w.backend.on_present = [&](Display& d, std::uint64_t now) {
    ++step;
    times.push_back(now);
    EXPECT_FALSE(w.backend.tone().has_value());
    // Comparing the whole screen 480 times would be slow, so a few steps stand for the rest: the
    // first two, the middle, the last, and 465, the first whose 16-row band passes the bottom row
    // (465 + 15 = 480).
    if (step != 1 && step != 2 && step != 240 && step != 465 && step != 480) return;
    ScreenModel m;
    for (int y = 0; y < kScreenHeight; ++y)
      for (int x = 0; x < kScreenWidth; ++x) m.at(x, y) = old(x, y);
    // Behind the band, rows 1 to step - 1 are solid colour 16. At step 1 there is no such row yet,
    // and row 0 is never covered.
    if (step > 1) m.Fill(20, 1, 300, step - 1, 16);
    // The moving band is 16 single rows, coloured 16 at its top edge to 31 at its lowest.
    for (int k = 0; k < 16; ++k) m.Fill(20, step + k, 300, step + k, static_cast<std::uint8_t>(16 + k));
    EXPECT_TRUE(ScreenMatches(d, m)) << "step " << step;
  };
  w.mouse.Add({0, 0, 0}, 3);
  w.mouse.Add({L | R, 0, 0});
  w.trace.Clear();
  // GameOver returns the next state instead of starting it, which is why the trace holds only its
  // own event.
  EXPECT_EQ(GameOver(w.g()), FlowState::GameStart);
  EXPECT_EQ(w.trace.Trace(), "GameOver");
  ASSERT_EQ(times.size(), 480u) << "one present per step; the wait draws nothing";
  for (std::size_t k = 1; k < times.size(); ++k)
    ASSERT_EQ(times[k] - times[k - 1], kCurtainStepMicroseconds) << "step " << k + 1;
  // The 479 gaps between 480 presents make the sweep last 958 ms.
  EXPECT_EQ(kCurtainStepMicroseconds, 2'000u);

  ScreenModel m;
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x) m.at(x, y) = old(x, y);
  m.Fill(20, 1, 300, 478, 16);
  // At the end the bottom row has colour 15, unlike the rows above it. Row 0 and the columns
  // outside 20 to 300 still show the old picture.
  m.Fill(20, 479, 300, 479, 15);
  EXPECT_TRUE(ScreenMatches(w.display(), m));

  w.mouse.Add({R, 0, 0});
  // The second call sweeps again with the same callback, but step goes on from 481, so no sampled
  // step comes up and the outdated snapshot is not compared.
  EXPECT_EQ(GameOver(w.g()), FlowState::Quit);
}

// The click that starts a game is still down for a while; the new panel is shown for a moment with
// no mouse read, so a person's click is over before the race's first button test.
TEST(GameFlow, ANewGameShowsItsPanelForAMomentBeforeTheRaceReadsTheMouse) {
  RaceWorld w;
  // Now() counts in microseconds, hence the factor of 1000 on the settle time below.
  const std::uint64_t before = w.Now(), reads = w.mouse.reads();
  const std::vector<std::uint8_t> title = testing::Snapshot(w.display());
  std::vector<std::uint64_t> presents;
  std::vector<std::uint8_t> shown;
  w.backend.on_present = [&](Display& d, std::uint64_t now) {
    presents.push_back(now);
    shown = testing::Snapshot(d);
  };
  GameStart(w.g());
  // Two conditions are needed. The last presented picture must equal the display, so nothing drawn
  // is still waiting to be shown, and it must differ from the title, so something was drawn at
  // all.
  const bool panel_shown = shown == testing::Snapshot(w.display()) && shown != title;
  EXPECT_EQ(w.Now() - before, kGameStartSettleMilliseconds * 1000u);
  EXPECT_GE(kGameStartSettleMilliseconds, 200u) << "shorter than a person's click";
  EXPECT_LE(kGameStartSettleMilliseconds, 400u) << "a start that feels slow";
  EXPECT_EQ(w.mouse.reads(), reads);
  EXPECT_FALSE(w.backend.tone().has_value());
  // Without any present there would be no picture to judge.
  ASSERT_FALSE(presents.empty());
  EXPECT_TRUE(panel_shown) << "the panel is on the screen during the moment";
}

TEST(GameFlow, TheEngineIsSilentAtTheTitleInTheWaitsAndInThePauses) {
  RaceWorld w;
  Game& g = w.g();
  int tone_on_at_step3 = 0, silent_reads = 0;
  // Runs as a callback of single reads, so it checks the tone at the moment the title or the wait
  // looks at the mouse. The counter proves that these checks really ran.
  auto silent = [&] {
    EXPECT_FALSE(w.backend.tone().has_value());
    ++silent_reads;
  };
  w.backend.on_present = [&](Display&, std::uint64_t) { EXPECT_FALSE(w.backend.tone().has_value()); };
  for (int k = 0; k < 3; ++k) w.mouse.Add({0, 0, 0}, 1, silent);
  w.mouse.Add({L, 0, 0}, 1, silent);
  for (int k = 0; k < 5; ++k)
    w.mouse.Frame(
        320, static_cast<std::uint16_t>(40 * k), 0,
        [&, k] {
          // The first callback comes while the frame's tone sounds, the second after it has been
          // switched off. The fourth frame (k = 3) also gets a collision, so silence is checked on
          // that path too.
          tone_on_at_step3 += w.backend.tone().has_value();
          if (k == 3) g.Traffic[2] = {430, 144};
        },
        [&] { EXPECT_FALSE(w.backend.tone().has_value()); });
  w.mouse.Frame(320, 200, L);
  for (int k = 0; k < 3; ++k) w.mouse.Add({0, 0, 0}, 1, silent);
  w.mouse.Add({R, 0, 0}, 1, silent);
  EXPECT_EQ(w.RunFlow(), 0);
  EXPECT_TRUE(w.mouse.Empty());
  EXPECT_EQ(tone_on_at_step3, 5) << "the tone sounds from step 2 to step 10";
  // Three idle reads and a click at the title, and the same again in the wait: 4 + 4.
  EXPECT_EQ(silent_reads, 8);
  int on = 0;
  // An event of 0 hertz switches the tone off, so only the others count. Five scripted frames and
  // the one that ends the game make six; the crash adds none.
  for (const ToneEvent& e : w.backend.tones()) on += e.hertz != 0;
  EXPECT_EQ(on, 6) << "one switch-on per race frame";
  EXPECT_EQ(
      w.trace.Trace(),
      "GameStart RoundStart F>RaceFrame*3 F>CrashSequence CrashSequence RoundStart F>RaceFrame F>GameOver "
      "GameOver Quit");
}

// Plays game after game with no end: every frame puts a car on the player's car, so every round is
// one frame and a crash, and every game three rounds and a game over; the game-over wait answers
// with the left button until the last game, then with the right. Watches how deep the stack is at
// every mouse read.
class EndlessGames : public MouseSource {
 public:
  EndlessGames(Game& g, int games) : g_(g), games_(games) {}

  // Has no script to follow, so it works out from the game's own frame counter which read this is.
  // A changed counter means the position read of a new frame, the next read is that frame's button
  // test, and any other read comes from the title or the wait.
  bool NextRead(MouseSample& sample, bool& moved) override {
    moved = true;
    // The address of this call's own stack frame stands for the depth. Both extremes are kept, so
    // the direction in which the stack grows does not matter.
    const auto depth = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    lowest_ = std::min(lowest_, depth);
    highest_ = std::max(highest_, depth);
    if (g_.race_frames != frame_) {  // a frame's position read
      frame_ = g_.race_frames;
      at_buttons_ = true;
      // Has to be done in every frame, because each RoundStart puts the traffic back to its
      // starting places.
      g_.Traffic[1] = {430, 144};
      sample = {0, 320, 200};
    } else if (at_buttons_) {  // the same frame's button test
      at_buttons_ = false;
      sample = {0, 320, 200};
    } else {  // the title or the game-over wait
      // started_ counts the answers given so far. With 600 games, answers 0 to 599 are left
      // clicks, the first at the title, and answer 600 quits in the wait after the last game.
      sample = {static_cast<std::uint16_t>(started_ < games_ ? L : R), 0, 0};
      ++started_;
    }
    return true;
  }
  std::uintptr_t spread() const { return highest_ - lowest_; }

 private:
  Game& g_;
  int games_, started_ = 0;
  std::uint64_t frame_ = 0;
  bool at_buttons_ = false;
  std::uintptr_t lowest_ = UINTPTR_MAX, highest_ = 0;
};

TEST(GameFlow, ThousandsOfRoundsAndGamesRunInOneLoopWithoutGrowingTheStack) {
  RaceWorld w;
  // A recording of every tone would grow with the number of frames.
  w.backend.set_record_tones(false);
  w.g().observers.clear();  // the trace would hold every game
  int games = 0, rounds = 0, crashes = 0;
  struct Counter : GameObserver {
    // Pointers, because a local struct cannot use the local variables of the function around it.
    int *games, *rounds, *crashes;
    void OnEvent(const Game&, FlowState e) override {
      *games += e == FlowState::GameStart;
      *rounds += e == FlowState::RoundStart;
      *crashes += e == FlowState::CrashSequence;
    }
  } counter;
  counter.games = &games;
  counter.rounds = &rounds;
  counter.crashes = &crashes;
  w.g().observers = {&counter};

  constexpr int kGames = 600;
  EndlessGames source(w.g(), kGames);
  w.backend.SetMouseSource(&source);
  EXPECT_EQ(w.RunFlow(), 0);
  EXPECT_EQ(games, kGames);
  EXPECT_EQ(rounds, 3 * kGames);
  EXPECT_EQ(crashes, 3 * kGames);
  // The counter runs on across rounds and games. That is what lets the mouse source notice every
  // new frame.
  EXPECT_EQ(w.g().race_frames, 3u * kGames);
  // Every read comes through the same few calls; a flow that went a level deeper for every round or
  // game would be thousands of frames deep by now.
  RecordProperty("stack_spread_bytes", static_cast<int>(source.spread()));
  // If each of the 1,800 rounds left a call open, 4 KiB would allow little more than two bytes for
  // each, so even the smallest nesting fails here.
  EXPECT_LT(source.spread(), 4u * 1024);
  EXPECT_EQ(w.backend.console().substr(0, 2), "\r\n") << "ended by the quit path";
}

TEST(GameFlow, ALongRunDoesNotGrowTheHeap) {
  // Bytes the allocator has handed out and not got back, as glibc reports them.
  const auto in_use = [] { return mallinfo2().uordblks; };
  if (in_use() == 0) GTEST_SKIP() << "the allocator does not report its use (sanitizer build)";
  RaceWorld w;
  w.backend.set_record_tones(false);
  w.g().observers.clear();
  std::size_t after_first = 0;
  int games_seen = 0;
  struct Watch : GameObserver {
    std::function<void()> on_game;
    void OnEvent(const Game&, FlowState e) override {
      if (e == FlowState::GameStart) on_game();
    }
  } watch;
  watch.on_game = [&] {
    // The baseline is taken at the twentieth game, when whatever is allocated once and kept is
    // already in place. Only growth that repeats with the games is left to measure.
    if (++games_seen == 20) after_first = in_use();
  };
  w.g().observers = {&watch};
  EndlessGames source(w.g(), 220);
  w.backend.SetMouseSource(&source);
  EXPECT_EQ(w.RunFlow(), 0);
  // Zero would mean that the twentieth game never started, and the comparison below would have no
  // baseline.
  ASSERT_NE(after_first, 0u);
  const std::size_t at_end = in_use();
  // The sizes are unsigned, so a heap that shrank counts as 0 instead of wrapping to a huge
  // number. Over 200 games the limit allows about 327 bytes for each.
  EXPECT_LT(at_end > after_first ? at_end - after_first : 0, 64u * 1024) << "200 more games";
}

}  // namespace
}  // namespace ravonik
