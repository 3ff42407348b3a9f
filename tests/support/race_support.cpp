// The scripted mouse, spy backend, flow trace, race world and screen model of the race tests.
#include "support/race_support.h"

#include <sstream>

#include "game/game_flow.h"
#include "game/startup.h"
#include "platform/font.h"
#include "race/race_frame.h"

namespace ravonik::testing {

ScriptedMouse& ScriptedMouse::Add(MouseSample sample, std::uint64_t reads, std::function<void()> at_first) {
  // An entry of zero reads is dropped with its hook; NextRead lowers the count before testing it,
  // so a zero would wrap round.
  if (reads > 0) entries_.push_back({sample, reads, std::move(at_first)});
  return *this;
}

ScriptedMouse& ScriptedMouse::Frame(std::uint16_t x, std::uint16_t y, std::uint8_t buttons,
                                    std::function<void()> at_position, std::function<void()> at_buttons) {
  // A frame takes two reads: the first carries the position with no buttons, the second the
  // buttons at the same position.
  Add({0, x, y}, 1, std::move(at_position));
  return Add({buttons, x, y}, 1, std::move(at_buttons));
}

ScriptedMouse& ScriptedMouse::Frames(std::uint16_t x, std::uint16_t y, std::uint64_t count) {
  // All the frames share one entry, so only its first read reports movement; 3 frames are 6 reads.
  return Add({0, x, y}, 2 * count);
}

bool ScriptedMouse::NextRead(MouseSample& sample, bool& moved) {
  if (entries_.empty()) {
    // Once the script is used up, the fallback answers, and each such read counts as movement.
    // Refused reads are not added to reads_.
    if (!fallback) return false;
    moved = true;
    if (!fallback(sample)) return false;
    ++reads_;
    return true;
  }
  moved = false;
  if (!entries_.front().started) {
    // The entry is marked as started and its hook moved out before the call, so the hook runs once
    // even though the entry serves several reads.
    entries_.front().started = true;
    moved = true;
    // The hook may add entries; it runs before this read is answered.
    if (auto hook = std::move(entries_.front().at_first); hook) hook();
  }
  // The front entry is looked up only after the hook, which may have changed the queue. The sample
  // is copied before the entry can be removed.
  Entry& entry = entries_.front();
  sample = entry.sample;
  if (--entry.reads == 0) entries_.pop_front();
  ++reads_;
  return true;
}

void SpyBackend::Show(Display& display) {
  HeadlessBackend::Show(display);
  shown_ = &display;
}

void SpyBackend::SleepUntil(std::uint64_t microseconds) {
  // A shown display is reported at the next sleep, before the clock moves on, and then forgotten.
  // Two sleeps after one Show give one report; two Shows before a sleep also give one, for the
  // later display.
  if (shown_ && on_present) on_present(*shown_, NowMicroseconds());
  shown_ = nullptr;
  HeadlessBackend::SleepUntil(microseconds);
}

void TraceObserver::OnFrameEnd(const Game& g, FlowState next) {
  // The token goes in before the hook runs, so a hook that reads the trace finds the current frame
  // in it.
  Add(std::string("F>") + FlowStateName(next));
  if (on_frame_end) on_frame_end(g, next);
}

void TraceObserver::OnEvent(const Game& g, FlowState event) {
  Add(FlowStateName(event));
  if (on_event) on_event(g, event);
}

void TraceObserver::Add(std::string token) {
  // Equal tokens in a row are folded into one with a count, which keeps long races readable: A, A,
  // B is printed by Trace as "A*2 B".
  if (!tokens_.empty() && tokens_.back().first == token) {
    ++tokens_.back().second;
    return;
  }
  tokens_.emplace_back(std::move(token), 1);
}

std::string TraceObserver::Trace() const {
  std::ostringstream out;
  for (std::size_t i = 0; i < tokens_.size(); ++i) {
    if (i > 0) out << ' ';
    out << tokens_[i].first;
    if (tokens_[i].second > 1) out << '*' << tokens_[i].second;
  }
  return out.str();
}

RaceWorld::RaceWorld(std::uint64_t seed, const std::function<void(const TempDir&)>& edit_data) {
  WriteStandardData(dir);
  // The edit comes after the standard files are written and before StartUp reads them, so a test
  // can replace or remove a file.
  if (edit_data) edit_data(dir);
  backend.SetMouseSource(&mouse);
  files = std::make_unique<DirectoryFileSystem>(dir.path().string());
  platform = std::make_unique<Platform>(backend, *files, PlatformOptions{.seed = seed});
  game = std::make_unique<Game>(*platform);
  // The trace is attached before StartUp, so it also receives whatever start-up reports.
  game->observers = {&trace};
  StartUp(*game, ProgramOptions{});
}

void RaceWorld::NewGame() {
  GameStart(g());
  RoundStart(g());
}

FlowState RaceWorld::Frame(std::uint16_t x, std::uint16_t y, std::uint8_t buttons) {
  // The two reads join the end of the script; entries still waiting there would be answered first
  // and shift this frame's input.
  mouse.Frame(x, y, buttons);
  return RaceFrame(g());
}

int RaceWorld::RunFlow() {
  // RunGameFlow is expected to leave by ProgramEnd; if it returns, EndStatus fails the test.
  return EndStatus([&] { RunGameFlow(g()); });
}

void RaceWorld::ClearRoadObjects() {
  // Far above the road: strips and images there are cut away, and nothing comes back for a
  // hundred frames or more.
  for (RaceObject* o : {&g().Traffic[1], &g().Traffic[2], &g().Traffic[3], &g().Bonus, &g().Obstacle})
    *o = {-2000, 100};
}

void RaceWorld::QuietRace() {
  NewGame();
  ClearRoadObjects();
  // One frame is run with the road empty. The objects are then cleared again, so the test starts
  // from the same positions whatever that frame did to them.
  const FlowState next = Frame(320, 200);
  // ASSERT_EQ leaves only this function; the calling test carries on unless it checks for the
  // failure itself.
  ASSERT_EQ(next, FlowState::RaceFrame);
  ClearRoadObjects();
}

// Image pixels count from 0 and sprite pixels from 1. The 35 columns are sprite columns 6 to 40
// and the 44 rows are sprite rows 2 to 45. Traffic images are upside down: pixel (0, 0) comes from
// row 45 for Traffic1 but from row 2 for Player.
std::uint8_t StandardImagePixel(RaceImage image, int i, int j) {
  switch (image) {
    case RaceImage::Player:
      return StandardSpritePixel("CARPIC_1.ART", j + 2, i + 6);
    case RaceImage::Traffic1:
      return StandardSpritePixel("CARPIC_2.ART", 45 - j, i + 6);
    case RaceImage::Traffic2:
      return StandardSpritePixel("CARPIC_3.ART", 45 - j, i + 6);
    case RaceImage::Traffic3:
      return StandardSpritePixel("CARPIC_4.ART", 45 - j, i + 6);
    case RaceImage::Bonus:
      return StandardSpritePixel("PREDMET2.ART", j + 2, i + 6);
    case RaceImage::Obstacle:
      return StandardSpritePixel("PREDMET1.ART", j + 2, i + 6);
  }
  return 0;
}

std::uint8_t EdgeFrameColour(int slot, int y) {
  static constexpr std::uint8_t kWave[10] = {20, 22, 24, 26, 28, 30, 28, 26, 24, 22};
  // From slot 5 on, the top slot - 4 rows have a flat colour instead of the wave: slot 5 at y = 1
  // gives 28, where the wave would give 30.
  if (slot >= 5 && y <= slot - 4) return 28;
  // Each slot moves the wave one row down: colour 20 is at y = 1 in slot 0 and at y = 2 in slot 1.
  // Slots up to 9 keep the index from going negative.
  return kWave[(y + 9 - slot) % 10];
}

std::uint8_t GreyOfIconValue(int v) {
  struct Band {
    int first, last;
    std::uint8_t grey;
  };
  // The bands are 16 values wide except the first, with 8, and the last, with 7. A value of 100
  // gives 26. Zero has no band, so callers must leave it out.
  static constexpr Band kBands[] = {
      {1, 8, 32},     {9, 24, 31},    {25, 40, 30},   {41, 56, 29},   {57, 72, 28},   {73, 88, 27},
      {89, 104, 26},  {105, 120, 25}, {121, 136, 24}, {137, 152, 23}, {153, 168, 22}, {169, 184, 21},
      {185, 200, 20}, {201, 216, 19}, {217, 232, 18}, {233, 248, 17}, {249, 255, 16},
  };
  for (const Band& b : kBands)
    if (v >= b.first && v <= b.last) return b.grey;
  ADD_FAILURE() << "no grey band holds " << v;
  return 0;
}

bool GlyphSet(char c, int col, int row) {
  // The highest bit of a row byte is the leftmost pixel. The cast keeps characters above 127 from
  // becoming negative glyph numbers.
  return (FontGlyph(static_cast<unsigned char>(c))[row] & (0x80 >> col)) != 0;
}

ScreenModel ScreenModel::TitleScreen() {
  ScreenModel m;
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x <= 320; ++x) m.at(319 + x, y) = StandardTitlePixel(x, y);
  // The left strip darkens from 29 at x = 6 to 16 at x = 19, and the right strip mirrors it from
  // 16 at x = 301 to 29 at x = 314.
  for (int x = 6; x <= 19; ++x) m.Fill(x, 1, x, 478, static_cast<std::uint8_t>(35 - x));
  for (int x = 301; x <= 314; ++x) m.Fill(x, 1, x, 478, static_cast<std::uint8_t>(x - 285));
  // The frames come last because they cover picture pixels: both draw column 320, which held
  // picture column 1, while picture column 0 stays visible at x = 319.
  m.Outline(0, 0, 320, 479, 15);
  m.Outline(320, 0, 639, 479, 15);
  return m;
}

void ScreenModel::Fill(int x1, int y1, int x2, int y2, std::uint8_t colour) {
  // Corners may come in either order, and parts off the screen are cut away; a rectangle wholly
  // outside draws nothing.
  for (int y = std::max(std::min(y1, y2), 0); y <= std::min(std::max(y1, y2), kScreenHeight - 1); ++y)
    for (int x = std::max(std::min(x1, x2), 0); x <= std::min(std::max(x1, x2), kScreenWidth - 1); ++x)
      at(x, y) = colour;
}

void ScreenModel::Outline(int x1, int y1, int x2, int y2, std::uint8_t colour) {
  Fill(x1, y1, x2, y1, colour);
  Fill(x1, y2, x2, y2, colour);
  Fill(x1, y1, x1, y2, colour);
  Fill(x2, y1, x2, y2, colour);
}

void ScreenModel::PutRaceImage(int x, int y, RaceImage image) {
  // An image that crosses the left, top or right border is not drawn at all, while one crossing
  // the bottom is cut. At y = 470 ten rows remain; x = 605 is the last column that fits.
  if (x < 0 || y < 0 || x + 34 > kScreenWidth - 1) return;
  for (int j = 0; j < 44 && y + j < kScreenHeight; ++j)
    for (int i = 0; i < 35; ++i) at(x + i, y + j) = StandardImagePixel(image, i, j);
}

// Only the set pixels of a glyph are painted, so the background shows through. Unlike Fill, this
// does no clipping of its own.
void ScreenModel::Text(int x, int y, std::string_view text, std::uint8_t colour) {
  for (std::size_t k = 0; k < text.size(); ++k)
    for (int row = 0; row < 8; ++row)
      for (int col = 0; col < 8; ++col)
        if (GlyphSet(text[k], col, row)) at(x + 8 * static_cast<int>(k) + col, y + row) = colour;
}

void ScreenModel::LifeIcon(int n, bool grey) {
  const int left = 455 + 60 * (n - 1);
  for (int r = 1; r <= 46; ++r)
    for (int c = 1; c <= 46; ++c) {
      // Zero pixels are transparent, which also keeps them away from GreyOfIconValue. Icon 3 has
      // left = 575 and covers columns 576 to 621.
      const std::uint8_t v = StandardSpritePixel("CARBPROF.ART", r, c);
      if (v != 0) at(left + c, 430 + r) = grey ? GreyOfIconValue(v) : v;
    }
}

void ScreenModel::Hud() {
  for (int n = 1; n <= 3; ++n) LifeIcon(n, false);
  // The black box must come before the outlines, since their left columns 454 to 456 lie inside
  // it. Column 453 stays black outside them.
  Fill(453, 369, 618, 418, 0);
  Outline(455, 367, 620, 420, 26);
  Outline(456, 368, 619, 419, 22);
  Outline(454, 366, 621, 421, 22);
  Text(465, 376, "LEVEL:", 4);
  Text(465, 390, "TIMES:", 4);
  Text(465, 404, "SCORE:", 4);
  Text(515, 376, "EASY", 15);
}

void ScreenModel::Dial(int gear) {
  // The picture covers columns 341 to 386 and rows 411 to 456, and unlike LifeIcon it is copied
  // with any zero pixels.
  const std::string name = "KPDPIC_" + std::to_string(gear) + ".ART";
  for (int r = 1; r <= 46; ++r)
    for (int c = 1; c <= 46; ++c) at(340 + c, 410 + r) = StandardSpritePixel(name, r, c);
}

void ScreenModel::Edges(int slot) {
  for (int y = 1; y <= 478; ++y) {
    Fill(2, y, 5, y, EdgeFrameColour(slot, y));
    Fill(315, y, 318, y, EdgeFrameColour(slot, y));
  }
}

::testing::AssertionResult ShowsLifeIcons(const Display& display, std::array<bool, 3> grey) {
  // The title screen is the background, so the gaps between the icons are compared as well.
  ScreenModel icons = ScreenModel::TitleScreen();
  for (int n = 1; n <= 3; ++n) icons.LifeIcon(n, grey[n - 1]);
  return ScreenMatches(display, icons, 456, 431, 621, 476);
}

::testing::AssertionResult ScreenMatches(const Display& display, const ScreenModel& model, int x1, int y1,
                                         int x2, int y2) {
  int differ = 0;
  std::ostringstream first;
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x) {
      const int have = display.GetPixel(x, y), want = model.at(x, y);
      if (have == want) continue;
      // Every difference is counted, but only the first eight are described, to keep the message
      // short.
      if (++differ <= 8) first << " (" << x << "," << y << ") is " << have << ", expected " << want << ";";
    }
  if (differ == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << differ << " pixels differ:" << first.str();
}

::testing::AssertionResult ShowsText(const Display& display, int x, int y, std::string_view text, int colour,
                                     int cells) {
  ScreenModel model;
  // Cells beyond the text must be black, so remains of a longer earlier text are caught. Text
  // wider than the given cells is compared only up to their edge.
  model.Fill(x, y, x + 8 * cells - 1, y + 7, 0);
  model.Text(x, y, text, static_cast<std::uint8_t>(colour));
  bool inked = false;
  for (std::size_t k = 0; k < text.size(); ++k)
    for (int row = 0; row < 8; ++row)
      for (int col = 0; col < 8; ++col) inked = inked || GlyphSet(text[k], col, row);
  // Text without a single set pixel, such as an empty string, would match plain black cells and
  // prove nothing, so it is refused.
  if (!inked) return ::testing::AssertionFailure() << "the font draws nothing for \"" << text << "\"";
  return ScreenMatches(display, model, x, y, x + 8 * cells - 1, y + 7) << " (text \"" << text << "\")";
}

std::vector<std::uint8_t> Snapshot(const Display& display) {
  // The pixels are copied, so later drawing does not alter a snapshot.
  return std::vector<std::uint8_t>(display.Pixels(), display.Pixels() + kScreenWidth * kScreenHeight);
}

void WriteSprite(const TempDir& dir, const std::string& name,
                 const std::function<std::uint8_t(int, int)>& f) {
  dir.Write(name, SpriteFile(SpritePixels(f)));
}

}  // namespace ravonik::testing
