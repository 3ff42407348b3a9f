// The start-up images: sprite windows, gear dials, road-edge frames, allocation and failures.
#include "assets/game_images.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "assets/sprite_reader.h"
#include "support/assets_support.h"
#include "support/fixtures.h"

namespace ravonik::testing {
namespace {

// Runs PrepareImages against generated sprite files and compares the captured images with the file
// data pixel by pixel, then checks allocation order, memory use and what remains after a failure.
// A test that needs special files changes them through w.dir before it calls Prepare, because the
// sprites are read during that call. InOrder turns the named fields into a list in creation order,
// so the failure test can describe progress as a count. kSpriteImageCases ties each captured
// sprite to its file and orientation for both the cropping test and the border test.
struct ImagesWorld : AssetWorld {
  explicit ImagesWorld(PlatformOptions options = {.seed = 1}) : AssetWorld(options) {}
  SpriteReader reader{*platform};
  GameImages images;
  void Prepare() { PrepareImages(*platform, reader, images); }
};

// Every image in the order PrepareImages makes them.
std::vector<Image> InOrder(const GameImages& g) {
  // The position in this list carries meaning: the failure test takes index k as the k-th image
  // allocated. Eight fixed images fill 0 to 7 and the ten road-edge frames 8 to 17, so reordering
  // the allocations in PrepareImages means reordering this list too.
  std::vector<Image> out = {g.BlankImage,      g.PlayerImage, g.TrafficImage[1], g.TrafficImage[2],
                            g.TrafficImage[3], g.BonusImage,  g.BonusImageSaved, g.ObstacleImage};
  for (Image frame : g.EdgeFrame) out.push_back(frame);
  return out;
}

struct SpriteImageCase {
  const char* what;
  // A getter rather than an Image, because the table is built before any world exists and the
  // handles are known only after Prepare.
  std::function<Image(const GameImages&)> image;
  const char* file;
  bool flipped;
};

const SpriteImageCase kSpriteImageCases[] = {
    {"PlayerImage", [](const GameImages& g) { return g.PlayerImage; }, "CARPIC_1.ART", false},
    {"TrafficImage[1]", [](const GameImages& g) { return g.TrafficImage[1]; }, "CARPIC_2.ART", true},
    {"TrafficImage[2]", [](const GameImages& g) { return g.TrafficImage[2]; }, "CARPIC_3.ART", true},
    {"TrafficImage[3]", [](const GameImages& g) { return g.TrafficImage[3]; }, "CARPIC_4.ART", true},
    {"BonusImage", [](const GameImages& g) { return g.BonusImage; }, "PREDMET2.ART", false},
    {"BonusImageSaved", [](const GameImages& g) { return g.BonusImageSaved; }, "PREDMET2.ART", false},
    {"ObstacleImage", [](const GameImages& g) { return g.ObstacleImage; }, "PREDMET1.ART", false},
};

TEST(PrepareImages, KeepsColumns6To40AndRows2To45OfEachSprite) {
  ImagesWorld w;
  w.Prepare();
  for (const SpriteImageCase& c : kSpriteImageCases) {
    SCOPED_TRACE(c.what);
    const Image image = c.image(w.images);
    ASSERT_NE(image, nullptr);
    // The sizes are asserted before the pixel loop, which would otherwise read outside a smaller
    // image. Columns 6 to 40 make 35 and rows 2 to 45 make 44.
    ASSERT_EQ(ImageWidth(image), 35);
    ASSERT_EQ(ImageHeight(image), 44);
    for (int y = 0; y < 44; ++y)
      for (int x = 0; x < 35; ++x) {
        // Image row 0 is stored row 2 upright, and stored row 45 for the flipped traffic cars.
        const int row = c.flipped ? 45 - y : 2 + y;
        // Pixel (0, 0) comes from stored row 2, column 6 when upright and from row 45, column 6
        // when flipped. Pixel (34, 43) comes from column 40 of row 45 or row 2.
        ASSERT_EQ(ImagePixel(image, x, y), StandardSpritePixel(c.file, row, 6 + x))
            << "x " << x << " y " << y;
      }
  }
}

TEST(PrepareImages, BlankImageIsAllColour0) {
  ImagesWorld w;
  w.Prepare();
  const Image blank = w.images.BlankImage;
  ASSERT_NE(blank, nullptr);
  ASSERT_EQ(ImageWidth(blank), 35);
  ASSERT_EQ(ImageHeight(blank), 44);
  for (int y = 0; y < 44; ++y)
    for (int x = 0; x < 35; ++x) ASSERT_EQ(ImagePixel(blank, x, y), 0) << "x " << x << " y " << y;
}

TEST(PrepareImages, GearDialsAreKeptAsStored) {
  ImagesWorld w;
  w.Prepare();
  for (int n = 1; n <= 5; ++n) {
    const std::string name = "KPDPIC_" + std::to_string(n) + ".ART";
    // Dials are indexed from 1 in both directions, unlike image pixels, and keep the outer rows
    // and columns that the captured sprites lose.
    for (int r = 1; r <= 46; ++r)
      for (int c = 1; c <= 46; ++c)
        ASSERT_EQ(w.images.GearDial[n][r][c], StandardSpritePixel(name, r, c))
            << name << " " << r << "," << c;
  }
}

TEST(PrepareImages, SpriteBordersNeverReachAnImage) {
  // The inner pixels below are 1 + (something % 200), so they stay within 1 to 200. A 201 found in
  // an image can therefore come only from the border.
  constexpr std::uint8_t kBorder = 201;
  ImagesWorld w;
  // The files must be rewritten before Prepare, which reads them.
  for (const std::string& name : SpriteNames())
    w.dir.Write(name, SpriteFile(SpritePixels([](int r, int c) {
                  // This is exactly the complement of the captured area, columns 6 to 40 and rows
                  // 2 to 45, so a crop that is off by one on any side picks up the border value.
                  const bool border = c <= 5 || c >= 41 || r == 1 || r == 46;
                  return border ? kBorder : static_cast<std::uint8_t>(1 + (r * 3 + c) % 200);
                })));
  w.Prepare();
  for (const SpriteImageCase& c : kSpriteImageCases) {
    SCOPED_TRACE(c.what);
    const Image image = c.image(w.images);
    for (int y = 0; y < 44; ++y)
      for (int x = 0; x < 35; ++x) ASSERT_NE(ImagePixel(image, x, y), kBorder) << "x " << x << " y " << y;
  }
}

TEST(PrepareImages, AnEmptySpriteIsDrawnAndCapturedAs26) {
  ImagesWorld w;
  w.dir.Write("CARPIC_1.ART", std::string());
  w.Prepare();
  for (int y = 0; y < 44; ++y)
    for (int x = 0; x < 35; ++x) ASSERT_EQ(ImagePixel(w.images.PlayerImage, x, y), 26);
  // Runtime errors are reported on stdout, as the failure tests below show, so empty text means
  // the zero-length file was accepted.
  EXPECT_EQ(w.backend.stdout_text(), "");
}

// Road-edge slot s, row y (1..478), as the triangle wave and its top-row exception give it.
std::uint8_t EdgeColour(int s, int y) {
  static const std::uint8_t wave[10] = {20, 22, 24, 26, 28, 30, 28, 26, 24, 22};
  // Slots 5 to 9 start with s - 4 rows of 28 in place of the wave. In slot 9, rows 1 to 5 are 28
  // by this rule, row 6 is 28 again from wave[6], and row 7 goes on with 26.
  if (s >= 5 && y <= s - 4) return 28;
  // Each slot shifts the wave down by one row. Adding 9 before subtracting s keeps the index from
  // going negative: slot 0, row 1 gives 10 % 10 = 0, colour 20, and slot 1, row 1 gives 9, colour
  // 22.
  return wave[(y + 9 - s) % 10];
}

TEST(PrepareImages, EdgeFramesFollowTheTriangleWaveDownToRow478) {
  ImagesWorld w;
  w.Prepare();
  for (int s = 0; s <= 9; ++s) {
    SCOPED_TRACE("slot " + std::to_string(s));
    const Image frame = w.images.EdgeFrame[s];
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(ImageWidth(frame), 4);
    ASSERT_EQ(ImageHeight(frame), 478);
    // Rows count from 1 here, as in EdgeColour, while image rows count from 0, hence y - 1 in the
    // read.
    for (int y = 1; y <= 478; ++y)
      for (int x = 0; x < 4; ++x) ASSERT_EQ(ImagePixel(frame, x, y - 1), EdgeColour(s, y)) << "row " << y;
  }
}

TEST(PrepareImages, EdgeFramesBeginAsListed) {
  struct Case {
    int slot;
    std::vector<int> first_rows;
  };
  // These rows are literal and do not pass through EdgeColour, so a mistake in that formula cannot
  // confirm itself. Slot 4 is the last without the top-row exception and slot 5 the first with it.
  const Case cases[] = {
      {0, {20, 22, 24, 26, 28, 30, 28, 26, 24, 22, 20, 22}},
      {1, {22, 20, 22, 24, 26, 28, 30, 28, 26, 24, 22, 20}},
      {4, {28, 26, 24, 22, 20, 22, 24, 26, 28, 30, 28, 26}},
      {5, {28, 28, 26, 24, 22, 20, 22, 24, 26, 28, 30, 28}},
      {9, {28, 28, 28, 28, 28, 28, 26, 24, 22, 20, 22, 24}},
  };
  ImagesWorld w;
  w.Prepare();
  for (const Case& c : cases) {
    SCOPED_TRACE("slot " + std::to_string(c.slot));
    std::vector<int> found;
    for (std::size_t y = 0; y < c.first_rows.size(); ++y)
      found.push_back(ImagePixel(w.images.EdgeFrame[c.slot], 0, static_cast<int>(y)));
    EXPECT_EQ(found, c.first_rows);
  }
}

TEST(PrepareImages, BonusImageAndItsSavedCopyAreTwoImagesWithTheSamePixels) {
  ImagesWorld w;
  w.Prepare();
  const GameImages& g = w.images;
  EXPECT_NE(g.BonusImage, g.BonusImageSaved);
  EXPECT_NE(g.BonusImage, g.BlankImage);
  EXPECT_NE(g.BonusImageSaved, g.BlankImage);
  // The corners are inclusive, giving the same 35 by 44 area as the captures. The pointer checks
  // above show separate storage; the byte comparison shows equal content.
  const std::size_t bytes = w.display().ImageSize(6, 2, 40, 45);
  EXPECT_EQ(std::memcmp(g.BonusImage, g.BonusImageSaved, bytes), 0);
}

TEST(PrepareImages, MakesEveryImageOnceAndLeavesABlankScreen) {
  ImagesWorld w;
  w.Prepare();
  const std::vector<Image> all = InOrder(w.images);
  // A set drops duplicates, so equal sizes mean no two fields share an image. One null would still
  // count as distinct, which is why null is looked up separately.
  const std::set<Image> distinct(all.begin(), all.end());
  EXPECT_EQ(distinct.size(), all.size());
  EXPECT_EQ(distinct.count(nullptr), 0u);
  // The list fixes both order and count: PREDMET2.ART is opened once although it supplies two
  // images, and it comes before PREDMET1.ART.
  EXPECT_EQ(w.files.opened(),
            (std::vector<std::string>{"KPDPIC_1.ART", "KPDPIC_2.ART", "KPDPIC_3.ART", "KPDPIC_4.ART",
                                      "KPDPIC_5.ART", "CARPIC_1.ART", "CARPIC_2.ART", "CARPIC_3.ART",
                                      "CARPIC_4.ART", "PREDMET2.ART", "PREDMET1.ART"}));
  EXPECT_EQ(w.files.open_now(), 0);
  // A maximum of one means each file is closed before the next is opened.
  EXPECT_EQ(w.files.most_open(), 1);
  const std::uint8_t* pixels = w.display().Pixels();
  EXPECT_TRUE(
      std::all_of(pixels, pixels + kScreenWidth * kScreenHeight, [](std::uint8_t p) { return p == 0; }));
  EXPECT_EQ(w.display().CurrentColor(), 20);
  EXPECT_EQ(w.backend.stdout_text(), "");
}

TEST(PrepareImages, TakesExactlyTheSizeImageSizeReports) {
  ImagesWorld probe;
  // The probe world only measures. A limit equal to the full sum must be enough, while the failure
  // test shows that one byte less stops at the last frame.
  const std::size_t all = ImageBytesOfFirst(probe.display(), kAllImages);
  ImagesWorld w({.seed = 1, .image_memory_limit = all});
  w.Prepare();
  EXPECT_EQ(w.backend.stdout_text(), "");
  // EdgeFrame[9] is the last allocation, so it is the one a tight limit would refuse.
  EXPECT_NE(w.images.EdgeFrame[9], nullptr);
}

// Where the screen's top-left square stands when the program ends.
struct Shown {
  const char* file;  // nullptr: the whole screen is blank
  bool flipped;
};

void ExpectScreen(AssetWorld& w, Shown shown) {
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      std::uint8_t expected = 0;
      if (shown.file && x >= 1 && x <= 46 && y >= 1 && y <= 46)
        expected = StandardSpritePixel(shown.file, shown.flipped ? 47 - y : y, x);
      ASSERT_EQ(w.Pixel(x, y), expected) << "x " << x << " y " << y;
    }
}

TEST(PrepareImages, AFailureEndsTheProgramKeepingWhatWasMadeAndShown) {
  struct Case {
    const char* what;
    int made;          // images made before the failure, in their order
    const char* gone;  // a sprite file that is missing, or nullptr: memory runs out
    Shown shown;
    bool check_screen;  // the road-edge stripes are left unchecked
  };
  // The expected screens follow from the order of steps. A sprite is drawn before memory for its
  // image is requested, so a refusal leaves that sprite visible; a missing file is noticed before
  // drawing, so the previous sprite stays. Gear dials are neither drawn nor counted as images, so
  // a missing dial leaves one image and a blank screen.
  const Case cases[] = {
      {"no memory for BlankImage", 0, nullptr, {nullptr, false}, true},
      {"missing KPDPIC_3.ART", 1, "KPDPIC_3.ART", {nullptr, false}, true},
      {"no memory for PlayerImage", 1, nullptr, {"CARPIC_1.ART", false}, true},
      {"missing CARPIC_3.ART", 3, "CARPIC_3.ART", {"CARPIC_2.ART", true}, true},
      {"no memory for TrafficImage[3]", 4, nullptr, {"CARPIC_4.ART", true}, true},
      {"no memory for BonusImageSaved", 6, nullptr, {"PREDMET2.ART", false}, true},
      {"missing PREDMET1.ART", 7, "PREDMET1.ART", {"PREDMET2.ART", false}, true},
      {"no memory for ObstacleImage", 7, nullptr, {"PREDMET1.ART", false}, true},
      {"no memory for the last EdgeFrame", 17, nullptr, {nullptr, false}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::size_t limit = SIZE_MAX;
    if (!c.gone) {
      ImagesWorld probe;
      // One byte short of what the failing image needs: the first c.made images fit and the next
      // is refused. With made at 0, even BlankImage does not fit.
      limit = ImageBytesOfFirst(probe.display(), c.made + 1) - 1;
    }
    ImagesWorld w({.seed = 1, .image_memory_limit = limit});
    if (c.gone) w.dir.Remove(c.gone);
    // 2 is the DOS code for a file not found and 203 the Pascal runtime's code for exhausted heap
    // memory.
    const int code = c.gone ? 2 : 203;
    EXPECT_EQ(EndStatus([&] { w.Prepare(); }), code);
    const auto report = ParseRuntimeReport(w.backend.stdout_text());
    ASSERT_TRUE(report.has_value()) << w.backend.stdout_text();
    EXPECT_EQ(report->code, code);
    // The display outlives the failure, so ExpectScreen can still read what was last shown.
    EXPECT_TRUE(w.backend.display_open());
    const std::vector<Image> images = InOrder(w.images);
    // Checks both directions: images before the failure are kept, and later fields are still null.
    for (int k = 0; k < kAllImages; ++k) EXPECT_EQ(images[k] != nullptr, k < c.made) << "image " << k;
    if (c.made == 0) {
      EXPECT_TRUE(w.files.opened().empty()) << "BlankImage comes before any file";
    }
    if (c.check_screen) ExpectScreen(w, c.shown);
  }
}

TEST(PrepareImages, ExhaustedImageMemoryEndsTheProgramWith203) {
  // Unlike the cases above, this goes through Run, so the code must come out as the result of the
  // whole program.
  HeadlessWorld w({.seed = 1, .image_memory_limit = 0});
  w.PushMouse(kRightButton, 0, 0, 1);
  EXPECT_EQ(w.Run(), 203);
  const auto report = ParseRuntimeReport(w.backend.stdout_text());
  ASSERT_TRUE(report.has_value()) << w.backend.stdout_text();
  EXPECT_EQ(report->code, 203);
  EXPECT_TRUE(w.backend.display_open());
}

TEST(PrepareImages, AFailedDisplaySetUpEndsTheProgramAtTheFirstRequest) {
  AssetWorld w({.seed = 1}, true, false);
  // The reader and images are built by hand because ImagesWorld forwards only the options to
  // AssetWorld.
  SpriteReader reader(*w.platform);
  GameImages images;
  EXPECT_EQ(EndStatus([&] { PrepareImages(*w.platform, reader, images); }), 1);
  // This failure is written to the console with status 1 and leaves stdout empty, unlike file and
  // memory failures, which put a runtime report there.
  EXPECT_EQ(w.backend.console(), "BGI Error: Graphics not initialized (use InitGraph)\r\n");
  EXPECT_EQ(w.backend.stdout_text(), "");
  EXPECT_EQ(images.BlankImage, nullptr);
  EXPECT_TRUE(w.files.opened().empty());
}

TEST(PrepareImages, StartUpMakesTheImagesBeforeTheTitleScreen) {
  StartedGame s;
  const std::vector<Image> all = InOrder(s.g().images);
  EXPECT_EQ(std::count(all.begin(), all.end(), nullptr), 0);
  // The title screen stands over the cleared corner: kerb, road, and the picture.
  EXPECT_EQ(s.Pixel(10, 10), 25);
  EXPECT_EQ(s.Pixel(30, 30), 0);
  // Screen column 400 shows picture column 81, a shift of 319, while the row is unchanged.
  EXPECT_EQ(s.Pixel(400, 300), StandardTitlePixel(81, 300));
}

}  // namespace
}  // namespace ravonik::testing
