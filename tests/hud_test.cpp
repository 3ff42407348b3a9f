// The heads-up display: the panel on its screen map, the numbers, the gear dial and the greyed icons.
#include "race/hud.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/race_support.h"

namespace ravonik {
namespace {

using testing::RaceWorld;
using testing::ScreenMatches;
using testing::ScreenModel;
using testing::ShowsText;

TEST(DrawHud, DrawsThePanelOnItsScreenMapAndNothingElse) {
  RaceWorld w;
  // Bars drawn before it in another fill colour must not leak into the race.
  w.display().SetFillStyle(SolidFill, 9);
  DrawHud(w.g());

  ScreenModel expected = ScreenModel::TitleScreen();
  expected.Hud();
  EXPECT_TRUE(ScreenMatches(w.display(), expected));
  EXPECT_EQ(w.display().FillPattern(), SolidFill);
  EXPECT_EQ(w.display().FillColor(), 0);

  // Spot checks of the map itself, so a wrong model cannot hide a wrong panel.
  EXPECT_EQ(w.Pixel(453, 369), 0);   // the bar's left column, outside every frame
  EXPECT_EQ(w.Pixel(618, 418), 0);   // its bottom-right corner, inside the inner frame
  EXPECT_EQ(w.Pixel(454, 366), 22);  // outer frame
  EXPECT_EQ(w.Pixel(455, 367), 26);  // middle frame
  EXPECT_EQ(w.Pixel(456, 368), 22);  // inner frame
  EXPECT_EQ(w.Pixel(621, 421), 22);
  EXPECT_TRUE(ShowsText(w.display(), 465, 376, "LEVEL:", 4, 6));
  EXPECT_TRUE(ShowsText(w.display(), 465, 390, "TIMES:", 4, 6));
  EXPECT_TRUE(ShowsText(w.display(), 465, 404, "SCORE:", 4, 6));
  EXPECT_TRUE(ShowsText(w.display(), 515, 376, "EASY", 15, 4));
  EXPECT_EQ(w.Pixel(456, 431), testing::StandardSpritePixel("CARBPROF.ART", 1, 1));
  EXPECT_EQ(w.Pixel(621, 476), testing::StandardSpritePixel("CARBPROF.ART", 46, 46));
}

TEST(DrawHud, IconZeroPixelsLetTheTitleShowAndGreyIconsGetTheirColoursBack) {
  // A life icon with a hole: its zero pixels are never drawn, in colour or in grey.
  RaceWorld w(1, [](const testing::TempDir& dir) {
    testing::WriteSprite(dir, "CARBPROF.ART", [](int r, int c) {
      return static_cast<std::uint8_t>(
          r == 10 && c == 20 ? 0 : testing::StandardSpritePixel("CARBPROF.ART", r, c));
    });
  });
  const std::uint8_t title_at_hole = w.Pixel(515 + 20, 430 + 10);
  DrawHud(w.g());
  GreyIcon(w.g(), 1);
  GreyIcon(w.g(), 2);
  EXPECT_EQ(w.Pixel(515 + 20, 430 + 10), title_at_hole);
  EXPECT_NE(w.Pixel(456, 431), testing::StandardSpritePixel("CARBPROF.ART", 1, 1));

  DrawHud(w.g());
  const ScreenModel title = ScreenModel::TitleScreen();
  ScreenModel expected = title;
  expected.Hud();
  for (int n = 1; n <= 3; ++n)
    expected.at(455 + 60 * (n - 1) + 20, 440) = title.at(455 + 60 * (n - 1) + 20, 440);
  EXPECT_TRUE(ScreenMatches(w.display(), expected, 453, 366, 639, 479));
  EXPECT_EQ(w.Pixel(515 + 20, 430 + 10), title_at_hole);
}

TEST(DrawNumber, ErasingTheOldValueLeavesNoDigitBehind) {
  struct Case {
    std::vector<int> values;  // drawn one after another, each erasing the one before
    int y, colour;
  } cases[] = {
      {{100, 99}, 404, 8},
      {{-32768, 7}, 404, 8},
      {{29, 28, 1, 0}, 390, 7},
      {{32767, -32768, -1, 0}, 404, 8},
  };
  for (const Case& c : cases) {
    RaceWorld w;
    DrawHud(w.g());
    for (std::size_t i = 0; i < c.values.size(); ++i) {
      if (i > 0) DrawNumber(w.g(), static_cast<std::int16_t>(c.values[i - 1]), c.y, 0);
      DrawNumber(w.g(), static_cast<std::int16_t>(c.values[i]), c.y, c.colour);
    }
    EXPECT_TRUE(ShowsText(w.display(), 515, c.y, std::to_string(c.values.back()), c.colour, 6))
        << "last value " << c.values.back();
    // Erased in colour 0, the panel is black again.
    DrawNumber(w.g(), static_cast<std::int16_t>(c.values.back()), c.y, 0);
    ScreenModel panel = ScreenModel::TitleScreen();
    panel.Hud();
    EXPECT_TRUE(ScreenMatches(w.display(), panel, 453, 366, 621, 421));
  }
}

TEST(DrawNumber, TheLongestValueTakesSixCellsInsideThePanel) {
  RaceWorld w;
  DrawHud(w.g());
  DrawNumber(w.g(), -32768, 404, 8);
  EXPECT_TRUE(ShowsText(w.display(), 515, 404, "-32768", 8, 6));
  // Cells x 515..562; the seventh cell and the frames beyond are untouched.
  ScreenModel panel = ScreenModel::TitleScreen();
  panel.Hud();
  EXPECT_TRUE(ScreenMatches(w.display(), panel, 563, 366, 621, 421));
}

TEST(GreyIcon, ColoursFollowTheBandTableAtItsEdges) {
  // Icon pixels in row 1 hold the values of the band edges; every other pixel is 0.
  const std::vector<std::pair<int, int>> edges = {{1, 32},   {8, 32},   {9, 31},   {24, 31},  {25, 30},
                                                  {40, 30},  {41, 29},  {128, 24}, {232, 18}, {233, 17},
                                                  {248, 17}, {249, 16}, {255, 16}};
  RaceWorld w(1, [&](const testing::TempDir& dir) {
    testing::WriteSprite(dir, "CARBPROF.ART", [&](int r, int c) {
      return static_cast<std::uint8_t>(r == 1 && c <= static_cast<int>(edges.size()) ? edges[c - 1].first
                                                                                     : 0);
    });
  });
  DrawHud(w.g());
  const std::vector<std::uint8_t> before = testing::Snapshot(w.display());
  GreyIcon(w.g(), 2);
  for (std::size_t k = 0; k < edges.size(); ++k) {
    const int c = static_cast<int>(k) + 1;
    EXPECT_EQ(w.Pixel(515 + c, 431), edges[k].second) << "value " << edges[k].first;
    EXPECT_EQ(w.Pixel(455 + c, 431), edges[k].first) << "icon 1 is not touched";
    EXPECT_EQ(w.Pixel(575 + c, 431), edges[k].first) << "icon 3 is not touched";
  }
  // Zero pixels stay as they were: nothing else on the screen changed.
  int changed = 0;
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x)
      changed += before[static_cast<std::size_t>(y) * kScreenWidth + x] != w.Pixel(x, y);
  EXPECT_EQ(changed, static_cast<int>(edges.size()));
}

TEST(GreyIcon, EveryValueLandsInItsBand) {
  for (int v = 1; v <= 255; ++v) EXPECT_EQ(GreyColour(v), testing::GreyOfIconValue(v)) << "v " << v;
}

TEST(GreyIcon, AMissingIconFileEndsTheProgramWithTheRuntimeError) {
  RaceWorld w;
  DrawHud(w.g());
  w.dir.Remove("CARBPROF.ART");
  EXPECT_EQ(testing::EndStatus([&] { GreyIcon(w.g(), 1); }), 2);
  EXPECT_TRUE(w.backend.stdout_text().starts_with("Runtime error 002 at ")) << w.backend.stdout_text();
  EXPECT_TRUE(w.display().IsOpen());
}

TEST(DrawGearDial, ANewDialKeepsTheOldPixelsWhereItIsZero) {
  // Dial 1 has holes in a checkerboard; dial 5 is solid.
  auto hole = [](int r, int c) { return (r + c) % 2 == 0; };
  RaceWorld w(1, [&](const testing::TempDir& dir) {
    testing::WriteSprite(dir, "KPDPIC_1.ART", [&](int r, int c) {
      return static_cast<std::uint8_t>(hole(r, c) ? 0 : 100 + (r * 46 + c) % 100);
    });
    testing::WriteSprite(dir, "KPDPIC_5.ART",
                         [](int r, int c) { return static_cast<std::uint8_t>(1 + (r + 2 * c) % 90); });
  });
  const std::uint8_t title_at_hole = w.Pixel(340 + 1, 410 + 1);
  DrawGearDial(w.g(), 1);
  EXPECT_EQ(w.Pixel(341, 411), title_at_hole) << "a dial over the title leaves its holes";
  DrawGearDial(w.g(), 5);
  DrawGearDial(w.g(), 1);
  for (int r = 1; r <= 46; ++r)
    for (int c = 1; c <= 46; ++c) {
      const int want = hole(r, c) ? 1 + (r + 2 * c) % 90 : 100 + (r * 46 + c) % 100;
      ASSERT_EQ(w.Pixel(340 + c, 410 + r), want) << "row " << r << " column " << c;
    }
  EXPECT_EQ(w.Pixel(340, 411), ScreenModel::TitleScreen().at(340, 411));
  EXPECT_EQ(w.Pixel(387, 457), ScreenModel::TitleScreen().at(387, 457));
}

}  // namespace
}  // namespace ravonik
