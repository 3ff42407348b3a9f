// The drawing operations: clipping, bars, rectangles, images, text, and the set-up failures.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "platform/font.h"
#include "platform/program_end.h"
#include "support/fixtures.h"

namespace ravonik {
namespace {

using testing::EndStatus;
using testing::HeadlessWorld;

// Detection callback for InstallUserDriver. Its answer is the mode number that InitGraph hands
// back; the set-up tests below use one that answers 1 to show that another mode leaves the display
// closed.
int DetectMode2() {
  return 2;
}

// A display switched on as the game does it.
struct OpenDisplay : ::testing::Test {
  // The world must stay declared before d, which refers to the display inside it: members are
  // initialised in order of declaration.
  HeadlessWorld world{{.seed = 1}, false};
  Display& d = world.display();
  // Installs the driver, registers its image and then calls InitGraph, which needs both. If an
  // ASSERT fails here, GoogleTest skips the test body, so no test draws on a closed display.
  void SetUp() override {
    d.InstallUserDriver("SVGA256", DetectMode2);
    ASSERT_GE(d.RegisterBGIdriver(Svga256DriverImage()), 0);
    // InitGraph takes both as variables and writes the mode back: it goes in as 0 and must come
    // out as 2.
    int driver = Detect, mode = 0;
    d.InitGraph(driver, mode, "");
    ASSERT_TRUE(d.IsOpen());
    ASSERT_EQ(mode, 2);
  }
  // Every pixel that is not colour 0, as (x, y) pairs.
  std::set<std::pair<int, int>> Lit() const {
    // Reads all 640 * 480 pixels through GetPixel. Something drawn in colour 0 on black does not
    // show up here, so tests that count pixels draw in other colours.
    std::set<std::pair<int, int>> out;
    for (int y = 0; y < kScreenHeight; ++y)
      for (int x = 0; x < kScreenWidth; ++x)
        if (d.GetPixel(x, y) != 0) out.insert({x, y});
    return out;
  }
};

TEST_F(OpenDisplay, StartsBlackAndClearDeviceBlanksAgain) {
  EXPECT_TRUE(Lit().empty());
  d.SetFillStyle(SolidFill, 9);
  d.Bar(0, 0, 639, 479);
  d.ClearDevice();
  EXPECT_TRUE(Lit().empty());
}

TEST_F(OpenDisplay, PutPixelIgnoresOffScreenPositions) {
  // One step past each side, then far outside on both axes. The whole screen is checked afterwards
  // because a bad offset can land on a visible pixel: in a buffer stored row by row, (640, 0) is
  // the same place as (0, 1).
  const std::pair<int, int> off[] = {{-1, 0}, {0, -1}, {640, 0}, {0, 480}, {-5000, 9000}};
  for (auto [x, y] : off) d.PutPixel(x, y, 7);
  EXPECT_TRUE(Lit().empty());
  d.PutPixel(639, 479, 7);
  d.PutPixel(0, 0, 300);  // colours are bytes
  EXPECT_EQ(d.GetPixel(639, 479), 7);
  // 300 keeps its low byte, 44.
  EXPECT_EQ(d.GetPixel(0, 0), 300 & 0xFF);
}

TEST_F(OpenDisplay, LinesDrawBothEndsAndAreCutToTheScreen) {
  struct Case {
    int x1, y1, x2, y2;
    std::set<std::pair<int, int>> pixels;
  } cases[] = {
      {3, 5, 6, 5, {{3, 5}, {4, 5}, {5, 5}, {6, 5}}},
      {6, 5, 3, 5, {{3, 5}, {4, 5}, {5, 5}, {6, 5}}},
      {2, 1, 2, 3, {{2, 1}, {2, 2}, {2, 3}}},
      {0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
      {4, 4, 4, 4, {{4, 4}}},
      {-2, 7, 1, 7, {{0, 7}, {1, 7}}},                 // cut on the left
      {638, 478, 641, 481, {{638, 478}, {639, 479}}},  // cut at the corner
      {20, 480, 300, 480, {}},                         // a row below the screen draws nothing
      {2, -3, 5, -3, {}},
  };
  for (const Case& c : cases) {
    // Lit sees the whole screen, so each case has to start from black.
    d.ClearDevice();
    d.SetColor(12);
    d.Line(c.x1, c.y1, c.x2, c.y2);
    EXPECT_EQ(Lit(), c.pixels) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
  }
}

TEST_F(OpenDisplay, RectangleIsItsFourEdgesInAnyCornerOrderAndIsCut) {
  using Pixels = std::set<std::pair<int, int>>;
  // The outline of the rectangle (x1, y1)-(x2, y2), x1 <= x2 and y1 <= y2, as far as it is on the screen.
  auto outline = [](int x1, int y1, int x2, int y2) {
    Pixels out;
    for (int x = x1; x <= x2; ++x)
      for (int y : {y1, y2})
        if (x >= 0 && x < kScreenWidth && y >= 0 && y < kScreenHeight) out.insert({x, y});
    for (int y = y1; y <= y2; ++y)
      for (int x : {x1, x2})
        if (x >= 0 && x < kScreenWidth && y >= 0 && y < kScreenHeight) out.insert({x, y});
    return out;
  };
  struct Case {
    int x1, y1, x2, y2;
    Pixels pixels;
  } cases[] = {
      {10, 20, 13, 22, outline(10, 20, 13, 22)},
      {13, 22, 10, 20, outline(10, 20, 13, 22)},  // corners swapped
      {13, 20, 10, 22, outline(10, 20, 13, 22)},
      {5, 5, 5, 5, {{5, 5}}},
      {3, 7, 9, 7, outline(3, 7, 9, 7)},  // flat: one line
      {-5, -5, 10, 10, outline(-5, -5, 10, 10)},
      {630, 470, 700, 500, outline(630, 470, 700, 500)},
      {0, 0, 320, 479, outline(0, 0, 320, 479)},  // the title screen's left frame
      {-10, -10, 700, 500, {}},                   // every edge off the screen
  };
  for (const Case& c : cases) {
    d.ClearDevice();
    d.SetColor(15);
    // The fill colour differs from the line colour, so an outline drawn with the wrong one would
    // fail the colour check, and a filled interior would add pixels to Lit.
    d.SetFillStyle(SolidFill, 4);
    d.Rectangle(c.x1, c.y1, c.x2, c.y2);
    EXPECT_EQ(Lit(), c.pixels) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
    for (auto [x, y] : c.pixels) ASSERT_EQ(d.GetPixel(x, y), 15) << "outlines use the current colour";
  }
}

TEST_F(OpenDisplay, BarFillsInclusivelyWithCornersInAnyOrderAndIsCut) {
  // The same 4x4 square, x 5 to 8 and y 6 to 9, named from each pair of opposite corners: 16
  // pixels every time.
  const int corners[][4] = {{5, 6, 8, 9}, {8, 9, 5, 6}, {8, 6, 5, 9}, {5, 9, 8, 6}};
  for (const auto& c : corners) {
    d.ClearDevice();
    d.SetFillStyle(SolidFill, 3);
    d.Bar(c[0], c[1], c[2], c[3]);
    const auto lit = Lit();
    EXPECT_EQ(lit.size(), 16u);
    EXPECT_TRUE(lit.count({5, 6}) && lit.count({8, 9}));
    EXPECT_EQ(d.GetPixel(6, 7), 3);
  }
  d.ClearDevice();
  // Columns 630 to 639 and rows 470 to 479 remain. The fill colour 3 from the loop is still set;
  // ClearDevice has to leave it alone, or nothing would be counted.
  d.Bar(630, 470, 700, 531);  // reaches past the bottom right
  EXPECT_EQ(Lit().size(), 10u * 10u);
  // The screen is not cleared in between, so the count must stay at the 100 pixels of the bar
  // before.
  d.Bar(20, 498, 56, 500);  // entirely below the screen
  EXPECT_EQ(Lit().size(), 100u);
}

TEST_F(OpenDisplay, SetColorLeavesTheFillColourAndBarsHaveNoOutline) {
  // Fill colour and current colour are separate state. The fill is set first, so a SetColor that
  // also touched it would show up in FillColor.
  d.SetFillStyle(SolidFill, 0);
  d.SetColor(15);
  EXPECT_EQ(d.FillColor(), 0);
  d.SetFillStyle(SolidFill, 5);
  // The current colour is still 15 here, so a border drawn with it would show on the outer pixels
  // of this 3x3 bar.
  d.Bar(1, 1, 3, 3);
  for (int y = 1; y <= 3; ++y)
    for (int x = 1; x <= 3; ++x) EXPECT_EQ(d.GetPixel(x, y), 5);
  EXPECT_EQ(d.CurrentColor(), 15);
}

TEST_F(OpenDisplay, ImagesRoundTripEveryPixelIncludingBlack) {
  // Four bytes of header and one byte a pixel, both corners included: 40 - 6 + 1 = 35 columns and
  // 45 - 2 + 1 = 44 rows give 1544 bytes.
  EXPECT_EQ(d.ImageSize(6, 2, 40, 45), 4u + 35u * 44u);
  EXPECT_EQ(d.ImageSize(40, 45, 6, 2), 4u + 35u * 44u);
  EXPECT_EQ(d.ImageSize(2, 1, 5, 478), 4u + 4u * 478u);
  // About a third of the pixels are black. The others hold x + y, from 8 to 85, so they are never
  // 0 by accident and fit in a byte.
  for (int y = 2; y <= 45; ++y)
    for (int x = 6; x <= 40; ++x) d.PutPixel(x, y, (x * 7 + y) % 3 == 0 ? 0 : x + y);
  std::vector<std::uint8_t> buffer(d.ImageSize(6, 2, 40, 45));
  d.GetImage(6, 2, 40, 45, buffer.data());
  // Draw it over a white field: colour 0 must come back as black, not show the white through.
  d.SetFillStyle(SolidFill, 15);
  d.Bar(100, 100, 200, 200);
  d.PutImage(110, 120, buffer.data(), NormalPut);
  for (int y = 0; y < 44; ++y)
    for (int x = 0; x < 35; ++x)
      ASSERT_EQ(d.GetPixel(110 + x, 120 + y), d.GetPixel(6 + x, 2 + y)) << x << "," << y;
  // The image covers columns 110 to 144, so the white field must still show right beside it on
  // both sides.
  EXPECT_EQ(d.GetPixel(109, 120), 15);
  EXPECT_EQ(d.GetPixel(145, 120), 15);
}

TEST_F(OpenDisplay, PutImageDrawsNothingWhenItWouldLeaveTheScreenSideways) {
  d.SetFillStyle(SolidFill, 9);
  d.Bar(0, 0, 34, 43);
  // The image is colour 9 throughout, so the number of lit pixels is exactly the number of image
  // pixels drawn.
  std::vector<std::uint8_t> image(d.ImageSize(0, 0, 34, 43));
  d.GetImage(0, 0, 34, 43, image.data());
  d.ClearDevice();
  // Only the bottom edge cuts the image; past the left, top or right edge the whole image is
  // dropped. At 35x44, y = 436 is the last row that fits (436 + 43 = 479), and y = 450 leaves rows
  // 450 to 479, which is 30 of them.
  struct Case {
    int x, y;
    std::size_t lit;
  } cases[] = {
      {-1, 10, 0},                                           // x < 0
      {10, -1, 0},                                           // y < 0
      {606, 10, 0},                                          // x + w - 1 = 640
      {605, 10, 35 * 44},                                    // the last column that fits
      {10, 436, 35 * 44}, {10, 450, 35 * 30},                // rows below 479 are cut
      {10, 479, 35},      {10, 480, 0},       {30, 500, 0},  // the first traffic car of a round
  };
  for (const Case& c : cases) {
    d.ClearDevice();
    d.PutImage(c.x, c.y, image.data(), NormalPut);
    EXPECT_EQ(Lit().size(), c.lit) << c.x << "," << c.y;
  }
}

TEST_F(OpenDisplay, TextDrawsOnlyTheGlyphsSetPixelsInEightByEightCells) {
  // The field reaches past the three cells on every side, so pixels the glyphs leave clear must
  // still show 9.
  d.SetFillStyle(SolidFill, 9);
  d.Bar(100, 100, 140, 110);
  d.SetColor(4);
  d.OutTextXY(101, 102, "A1:");
  for (int i = 0; i < 3; ++i) {
    const auto glyph = FontGlyph(static_cast<unsigned char>("A1:"[i]));
    for (int r = 0; r < 8; ++r)
      for (int c = 0; c < 8; ++c) {
        // The top bit of a row byte is the leftmost pixel: a row of 0x18 would set columns 3 and
        // 4.
        const bool set = glyph[r] & (0x80 >> c);
        EXPECT_EQ(d.GetPixel(101 + 8 * i + c, 102 + r), set ? 4 : 9) << i << " " << r << "," << c;
      }
  }
  // Nothing outside the three cells changed.
  EXPECT_EQ(d.GetPixel(125, 102), 9);
  // 125 is the first column after the third cell (101 + 24) and 110 the first row below it (102 +
  // 8).
  EXPECT_EQ(d.GetPixel(101, 110), 9);
  // Drawing the same text in colour 0 leaves no trace of it on black.
  d.ClearDevice();
  d.SetColor(8);
  d.OutTextXY(515, 404, "-32768");
  // Without this check the erasing test below would also pass if no text had been drawn at all.
  EXPECT_FALSE(Lit().empty());
  d.SetColor(0);
  d.OutTextXY(515, 404, "-32768");
  EXPECT_TRUE(Lit().empty());
}

TEST_F(OpenDisplay, TextStyleSize0DrawsTheSame8By8CellsAsSize1) {
  std::vector<std::vector<std::uint8_t>> screens;
  for (int size : {0, 1}) {
    d.ClearDevice();
    d.SetTextStyle(DefaultFont, HorizDir, size);
    d.SetColor(15);
    d.OutTextXY(455, 366, "SCORE 09");
    // Copies the whole screen, because the next round clears and redraws the buffer that Pixels
    // points to.
    screens.emplace_back(d.Pixels(), d.Pixels() + kScreenWidth * kScreenHeight);
  }
  // Compared inside EXPECT_TRUE so that a failure does not print two lists of 307200 values.
  EXPECT_TRUE(screens[0] == screens[1]);
  // The screen still shows the size 1 text. Its eight characters must stay within 64x8 pixels, and
  // the equality above extends that to size 0.
  for (auto [x, y] : Lit()) {
    EXPECT_TRUE(x >= 455 && x < 455 + 8 * 8 && y >= 366 && y < 366 + 8) << x << "," << y;
  }
  EXPECT_FALSE(Lit().empty());
}

TEST_F(OpenDisplay, DirtyRectanglesCoverEveryChange) {
  // Throws away what the set-up marked, so the list taken later comes from the three drawings
  // below.
  d.TakeDirty();
  d.PutPixel(3, 3, 1);
  d.SetFillStyle(SolidFill, 2);
  // Reaches past the right and bottom edges on purpose: the rectangles reported for it must be cut
  // to the screen.
  d.Bar(600, 470, 700, 500);
  d.SetColor(5);
  d.Line(10, 10, 30, 20);
  const auto rects = d.TakeDirty();
  auto covered = [&](int x, int y) {
    for (const DirtyRect& r : rects)
      if (x >= r.x1 && x <= r.x2 && y >= r.y1 && y <= r.y2) return true;
    return false;
  };
  // The screen was black before, so each lit pixel is a change and must lie in some rectangle.
  // Rectangles may cover more than was drawn.
  for (auto [x, y] : Lit()) EXPECT_TRUE(covered(x, y)) << x << "," << y;
  for (const DirtyRect& r : rects) {
    EXPECT_GE(r.x1, 0);
    EXPECT_LE(r.x2, 639);
    EXPECT_LE(r.y2, 479);
  }
  // Taking the list empties it, and the reads by Lit since then must not have marked anything.
  EXPECT_TRUE(d.TakeDirty().empty());
}

// A set-up that failed in any way but the mode leaves the display unset, and the first drawing
// request after it ends the program with the display library's message.
TEST(DisplaySetUp, AFailedSetUpEndsTheProgramAtTheFirstDrawingRequest) {
  // Each case spoils one step of the set-up that OpenDisplay performs in full, so the failure can
  // be traced to that step.
  struct Case {
    const char* what;
    bool install, register_image;
    int (*detect)();
    bool init;
  };
  const Case cases[] = {
      {"no InitGraph at all", true, true, DetectMode2, false},
      {"the driver was never installed", false, true, DetectMode2, true},
      {"the driver image was never registered", true, false, DetectMode2, true},
      {"the detection answers another mode", true, true, [] { return 1; }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new world for each case, so the console text and the count of opened displays start from
    // nothing.
    HeadlessWorld world{{.seed = 1}, false};
    Display& d = world.display();
    if (c.install) d.InstallUserDriver("SVGA256", c.detect);
    if (c.register_image) d.RegisterBGIdriver(Svga256DriverImage());
    int driver = Detect, mode = 0;
    if (c.init) d.InitGraph(driver, mode, "");
    // InitGraph came back normally even where it failed; the display just stays closed until
    // something is asked of it.
    EXPECT_FALSE(d.IsOpen());
    EXPECT_EQ(world.backend.display_opens(), 0);
    // ImageSize draws nothing, yet it counts as a request that needs an open display and ends the
    // program with status 1.
    EXPECT_EQ(EndStatus([&] { d.ImageSize(6, 2, 40, 45); }), 1);
    EXPECT_EQ(world.backend.console(), "BGI Error: Graphics not initialized (use InitGraph)\r\n");
    EXPECT_EQ(world.backend.stdout_text(), "");
  }
}

TEST(DisplaySetUp, ADamagedDriverImageIsRefused) {
  HeadlessWorld world{{.seed = 1}, false};
  Display& d = world.display();
  d.InstallUserDriver("SVGA256", DetectMode2);
  // A copy, so that the damage does not reach the driver image the other tests register.
  std::vector<std::uint8_t> damaged(Svga256DriverImage().bytes,
                                    Svga256DriverImage().bytes + Svga256DriverImage().size);
  // Flips one bit and leaves the size as it was, so the contents alone must give the damage away.
  damaged[9] ^= 0x20;
  EXPECT_LT(d.RegisterBGIdriver({damaged.data(), damaged.size()}), 0);
  // The order of these two checks matters: the first read returns the error and clears it.
  EXPECT_EQ(d.GraphResult(), grInvalidDriver);
  EXPECT_EQ(d.GraphResult(), grOk);  // reading the result resets it
  int driver = Detect, mode = 0;
  d.InitGraph(driver, mode, "");
  EXPECT_FALSE(d.IsOpen());
  // After the refusal InitGraph must not even ask the backend for a display.
  EXPECT_EQ(world.backend.display_opens(), 0);
}

TEST(DisplaySetUp, NoDisplayDeviceIsModeNotSupportedAndAFailureStatus) {
  HeadlessWorld world{{.seed = 1}, false};
  // Has to come before InitGraph, which is where the backend is asked to open. The other set-up
  // steps are all right, so this is the one cause of failure.
  world.backend.FailDisplay("no display reachable");
  Display& d = world.display();
  d.InstallUserDriver("SVGA256", DetectMode2);
  d.RegisterBGIdriver(Svga256DriverImage());
  int driver = Detect, mode = 0;
  // Here InitGraph itself ends the program, unlike the failures above, which wait for the first
  // drawing request. The message goes to standard output, the backend's reason to the diagnostics,
  // and the console stays empty.
  EXPECT_EQ(EndStatus([&] { d.InitGraph(driver, mode, ""); }), 1);
  EXPECT_EQ(world.backend.stdout_text(), "Mode not supported on this card.\r\n");
  EXPECT_EQ(world.backend.diagnostics(), "no display reachable\n");
  EXPECT_EQ(world.backend.console(), "");
}

}  // namespace
}  // namespace ravonik
