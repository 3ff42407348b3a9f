// Helpers for the race and game-flow tests: a scripted mouse with hooks, a backend that shows each
// presented screen, a started game over both, a trace of the game flow and a model of the screen.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/display.h"
#include "platform/files.h"
#include "platform/headless/headless_backend.h"
#include "platform/platform.h"
#include "race/flow_names.h"
#include "race/game.h"
#include "support/fixtures.h"

namespace ravonik::testing {

// Mouse reads from a list of entries, each answered for a number of reads; a new entry counts as a
// move, so its position is reported even right after the game set one. A hook of an entry runs just
// before its first read is answered, which lets a test look at or arrange the game at that moment.
// When the list is empty, `fallback` answers (if set); otherwise the input has run out.
class ScriptedMouse : public MouseSource {
 public:
  ScriptedMouse& Add(MouseSample sample, std::uint64_t reads = 1, std::function<void()> at_first = {});
  // One race frame: the position read of step 3 (buttons up) and the button read of step 14 (at the
  // same position). `at_position` runs before the first, `at_buttons` before the second.
  ScriptedMouse& Frame(std::uint16_t x, std::uint16_t y, std::uint8_t buttons = 0,
                       std::function<void()> at_position = {}, std::function<void()> at_buttons = {});
  // `count` frames at one position with no button.
  ScriptedMouse& Frames(std::uint16_t x, std::uint16_t y, std::uint64_t count);

  bool NextRead(MouseSample& sample, bool& moved) override;
  bool Empty() const { return entries_.empty(); }
  std::uint64_t reads() const { return reads_; }

  std::function<bool(MouseSample&)> fallback;

 private:
  struct Entry {
    MouseSample sample;
    std::uint64_t reads;
    std::function<void()> at_first;
    bool started = false;
  };
  std::deque<Entry> entries_;
  std::uint64_t reads_ = 0;
};

// The in-memory backend, with a look at the screen at every moment the game shows it and waits
// (the frame hold, every pause, every curtain step); the shows of polling loops are not looked at.
class SpyBackend : public HeadlessBackend {
 public:
  void Show(Display& display) override;
  void PollTurn() override { shown_ = nullptr; }
  void SleepUntil(std::uint64_t microseconds) override;
  std::function<void(Display&, std::uint64_t now_microseconds)> on_present;

 private:
  Display* shown_ = nullptr;
};

// Records the game flow as tokens: each event by its name, each frame end as "F>" and what it
// leads to. Runs of equal tokens read "token*count".
class TraceObserver : public GameObserver {
 public:
  void OnFrameEnd(const Game& g, FlowState next) override;
  void OnEvent(const Game& g, FlowState event) override;
  std::string Trace() const;
  void Clear() { tokens_.clear(); }

  std::function<void(const Game&, FlowState)> on_frame_end;
  std::function<void(const Game&, FlowState)> on_event;

 private:
  void Add(std::string token);
  std::vector<std::pair<std::string, std::uint64_t>> tokens_;
};

// A game after start-up on the standard data (optionally edited before start-up), over the spy
// backend, reading the scripted mouse, with the trace observer attached.
struct RaceWorld {
  explicit RaceWorld(std::uint64_t seed = 1, const std::function<void(const TempDir&)>& edit_data = {});

  TempDir dir;
  ScriptedMouse mouse;
  SpyBackend backend;
  std::unique_ptr<DirectoryFileSystem> files;
  std::unique_ptr<Platform> platform;
  std::unique_ptr<Game> game;
  TraceObserver trace;

  Game& g() { return *game; }
  Display& display() { return platform->display(); }
  std::uint8_t Pixel(int x, int y) { return display().GetPixel(x, y); }
  std::uint64_t Now() { return backend.NowMicroseconds(); }

  // GameStart then RoundStart, as the flow begins a game.
  void NewGame();
  // One race frame with the mouse at (x, y) and `buttons` held at the button test.
  FlowState Frame(std::uint16_t x, std::uint16_t y, std::uint8_t buttons = 0);
  // Runs the whole game flow from the title until the program ends; returns the exit status.
  int RunFlow();
  // Moves every race object far off the road, where it draws nothing until it comes back.
  void ClearRoadObjects();
  // A new game whose first frame has put the player's car at mouse X 320 (PlayerX 144) in gear 1,
  // with every object off the road.
  void QuietRace();
};

// The race images as the standard data makes them: column i (0..34) and row j (0..43).
enum class RaceImage { Player, Traffic1, Traffic2, Traffic3, Bonus, Obstacle };
std::uint8_t StandardImagePixel(RaceImage image, int i, int j);
// The colour of row y (1..478) of road-edge frame `slot` (0..9).
std::uint8_t EdgeFrameColour(int slot, int y);
// The grey a life-icon pixel value turns into, read from the band table of the panel's design.
std::uint8_t GreyOfIconValue(int v);
// True when pixel (col, row) of the font's glyph for c is set.
bool GlyphSet(char c, int col, int row);

// An expected screen, built from the rules of what each element draws where.
class ScreenModel {
 public:
  ScreenModel() { pixels_.fill(0); }
  // The title screen as the title picture of the standard data and the kerbs and frames leave it.
  static ScreenModel TitleScreen();

  std::uint8_t& at(int x, int y) { return pixels_[static_cast<std::size_t>(y) * kScreenWidth + x]; }
  std::uint8_t at(int x, int y) const { return pixels_[static_cast<std::size_t>(y) * kScreenWidth + x]; }
  // A filled rectangle, corners in any order, cut to the screen.
  void Fill(int x1, int y1, int x2, int y2, std::uint8_t colour);
  // The four edges of a rectangle.
  void Outline(int x1, int y1, int x2, int y2, std::uint8_t colour);
  // A 35x44 race image with its top-left corner at (x, y): nothing when it does not start on the
  // screen or would pass its right edge; rows below the screen are cut.
  void PutRaceImage(int x, int y, RaceImage image);
  // Text in 8x8 cells; only set glyph pixels are drawn.
  void Text(int x, int y, std::string_view text, std::uint8_t colour);
  // What DrawHud leaves: icons in their colours, the black panel, its frames and labels.
  void Hud();
  // Life icon n (1..3) of the standard data, in its colours or greyed.
  void LifeIcon(int n, bool grey);
  // The standard gear dial of the gear (every pixel non-zero, so it covers the whole square).
  void Dial(int gear);
  // A road-edge frame at both edges.
  void Edges(int slot);

 private:
  std::array<std::uint8_t, kScreenWidth * kScreenHeight> pixels_;
};

// The screen equals the model inside the rectangle; on failure, says how many pixels differ and
// where the first few are.
::testing::AssertionResult ScreenMatches(const Display& display, const ScreenModel& model, int x1 = 0,
                                         int y1 = 0, int x2 = kScreenWidth - 1, int y2 = kScreenHeight - 1);
// The panel's three life icons, icon n in grey where grey[n - 1], in colour otherwise.
::testing::AssertionResult ShowsLifeIcons(const Display& display, std::array<bool, 3> grey);
// `cells` 8x8 cells from (x, y) hold exactly `text` in `colour` on black: its glyph pixels in the
// colour, every other pixel of the cells 0.
::testing::AssertionResult ShowsText(const Display& display, int x, int y, std::string_view text, int colour,
                                     int cells);
// A copy of the whole screen.
std::vector<std::uint8_t> Snapshot(const Display& display);

// Pixels of a sprite file from a function of row and column (1..46).
void WriteSprite(const TempDir& dir, const std::string& name, const std::function<std::uint8_t(int, int)>& f);

}  // namespace ravonik::testing
