// The title picture read band by band through one buffer, and the title screen around it.
#include "assets/title_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/assets_support.h"
#include "support/fixtures.h"

namespace ravonik::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

// One read's worth of picture: 160 rows of 321 pixels, so three bands make the 480 rows of
// kFullPicture.
constexpr std::size_t kBand = 51360;
constexpr std::size_t kFullPicture = 154080;

// Byte k of a test title file: picture pixel (k mod 321, k div 321) of a pattern that differs
// between the bands at every buffer position, so a stale byte is told from a fresh one.
std::uint8_t FileByte(std::size_t k) {
  // Moving down one band adds 160 * 11 = 1760, which is 3 modulo 251, so the same buffer position
  // gets another value in the next band.
  return static_cast<std::uint8_t>(((k % 321) * 5 + (k / 321) * 11) % 251);
}

// Sizes past kFullPicture are allowed: the pattern simply runs on into rows the screen does not
// have.
Bytes TitleFile(std::size_t size) {
  Bytes out(size);
  for (std::size_t k = 0; k < size; ++k) out[k] = FileByte(k);
  return out;
}

// The band buffer belongs to the world, so a test can still look at its bytes and count after the
// drawing call has returned or ended the program.
struct TitleWorld : AssetWorld {
  TitleWorld() : AssetWorld({.seed = 1}, false) {}
  TitleBandBuffer band;
};

// Picture pixel (x, y) as the screen shows it at (319 + x, y) after the picture is drawn.
using PictureRule = std::function<std::uint8_t(int x, int y)>;

struct SizeCase {
  const char* what;
  std::size_t size;
  // Includes the last read, which delivers nothing: 60,000 bytes take reads of 51360, 8640 and 0
  // bytes, so 3.
  int reads;
  PictureRule shown;
};

std::uint8_t At(int x, int y) {
  return FileByte(static_cast<std::size_t>(y) * 321 + x);
}

// Sizes around the band limits. A partly filled band is still plotted whole, so the expected
// pixels depend on what the buffer held before that read.
const SizeCase kSizeCases[] = {
    {"empty file: nothing plotted", 0, 1, [](int, int) { return std::uint8_t{0}; }},
    {"1000 bytes: the rest of band 0 from the zeroed buffer", 1000, 2,
     [](int x, int y) { return y < 160 && 321 * y + x < 1000 ? At(x, y) : std::uint8_t{0}; }},
    {"60,000 bytes: band 1 ends in band 0's rows", 60000, 3,
     [](int x, int y) {
       if (y < 160) return At(x, y);
       // The third read delivers nothing, so no third band is plotted and these rows stay black.
       if (y >= 320) return std::uint8_t{0};
       const int i = 321 * (y - 160) + x;  // position in the band buffer
       // Band 1 gets 60000 - 51360 = 8640 fresh bytes, that is 26 full rows and 294 pixels; the
       // positions after them still show the pixel 160 rows higher.
       return i < 8640 ? At(x, y) : At(x, y - 160);
     }},
    {"154,080 bytes: the whole picture", kFullPicture, 4, At},
    {"a longer file is read to its end", kFullPicture + kBand + 1000, 6, At},
};

TEST(TitlePicture, PlotsEveryBandWholeWhateverTheReadDelivered) {
  for (const SizeCase& c : kSizeCases) {
    SCOPED_TRACE(c.what);
    TitleWorld w;
    w.dir.Write("RAVONIK.PIC", TitleFile(c.size));
    DrawTitlePicture(*w.platform, w.band);
    for (int y = 0; y < 480; ++y) {
      // The picture starts at screen column 319 and its 321 columns end at 639, so anything
      // further left must be untouched.
      for (int x = 0; x < 319; ++x) ASSERT_EQ(w.Pixel(x, y), 0) << "x " << x << " y " << y;
      for (int x = 0; x <= 320; ++x)
        ASSERT_EQ(w.Pixel(319 + x, y), c.shown(x, y)) << "picture x " << x << " y " << y;
    }
    EXPECT_EQ(w.files.reads(), c.reads);
    EXPECT_EQ(w.files.closes(), 1);
    EXPECT_EQ(w.files.open_now(), 0);
    EXPECT_EQ(w.band.count, 0) << "the last read delivers nothing";
    EXPECT_EQ(w.backend.stdout_text(), "");
  }
}

TEST(TitlePicture, ReadsEveryBandIntoTheOneBuffer) {
  TitleWorld w;
  w.dir.Write("RAVONIK.PIC", TitleFile(kFullPicture + kBand + 1000));
  DrawTitlePicture(*w.platform, w.band);
  ASSERT_EQ(w.files.reads(), 6);
  for (int k = 0; k < w.files.reads(); ++k) {
    // The size asked for, not the size delivered: the fifth read gets only 1000 bytes and the
    // sixth none, yet both ask for a whole band.
    EXPECT_EQ(w.files.read_sizes()[k], kBand);
    EXPECT_EQ(w.files.read_buffers()[k], w.band.bytes.data());
  }
}

// Checks the buffer itself after the final empty read, which must leave the mix of bands 1 and 0
// as it was.
TEST(TitlePicture, AShortReadLeavesThePreviousBandInTheBuffer) {
  TitleWorld w;
  w.dir.Write("RAVONIK.PIC", TitleFile(60000));
  DrawTitlePicture(*w.platform, w.band);
  for (std::size_t i = 0; i < kBand; ++i)
    ASSERT_EQ(w.band.bytes[i], FileByte(i < 8640 ? kBand + i : i)) << "buffer byte " << i;
  // The worked example: row 186 has 294 pixels from the file, then band 0's row 26.
  EXPECT_EQ(w.Pixel(319 + 293, 186), At(293, 186));
  EXPECT_EQ(w.Pixel(319 + 294, 186), At(294, 26));
  // Guards the check above: the two values are 2 and 250, so a stale pixel cannot pass for a fresh
  // one.
  EXPECT_NE(At(294, 186), At(294, 26));
  EXPECT_EQ(w.Pixel(319 + 320, 185), At(320, 185));
  // The last row of band 1 is wholly stale and repeats row 159; row 320 below it belongs to a band
  // that is never plotted.
  EXPECT_EQ(w.Pixel(319 + 5, 319), At(5, 159));
  EXPECT_EQ(w.Pixel(319 + 5, 320), 0);
}

// The colour the region table gives screen pixel (x, y) for the full test picture.
std::uint8_t TitleScreenColour(int x, int y) {
  // Tested first because the outlines lie over the picture: columns 320 and 639 hide picture
  // columns 1 and 320, while column 0 stays visible at 319.
  if (x == 0 || x == 320 || x == 639 || y == 0 || y == 479) return 15;
  if (x <= 5) return 0;
  // The left kerb falls from 29 at x 6 to 16 at x 19; the right one mirrors it, rising from 16 at
  // x 301 to 29 at x 314.
  if (x <= 19) return static_cast<std::uint8_t>(35 - x);
  if (x <= 300) return 0;
  if (x <= 314) return static_cast<std::uint8_t>(x - 285);
  if (x <= 318) return 0;
  return At(x - 319, y);
}

TEST(TitleScreen, MatchesTheRegionTable) {
  TitleWorld w;
  w.dir.Write("RAVONIK.PIC", TitleFile(kFullPicture));
  DrawTitleScreen(*w.platform, w.band);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x)
      ASSERT_EQ(w.Pixel(x, y), TitleScreenColour(x, y)) << "x " << x << " y " << y;
  // The kerbs' ends and the picture's first column, left of the dividing outline.
  EXPECT_EQ(w.Pixel(6, 240), 29);
  EXPECT_EQ(w.Pixel(19, 240), 16);
  EXPECT_EQ(w.Pixel(301, 240), 16);
  EXPECT_EQ(w.Pixel(314, 240), 29);
  EXPECT_EQ(w.Pixel(319, 240), At(0, 240));
  // The drawing colour is state that outlasts the call, so the value it is left at is checked too.
  EXPECT_EQ(w.display().CurrentColor(), 15);
}

TEST(TitleScreen, AnEmptyPictureLeavesTheRightHalfBlackInsideTheFrames) {
  TitleWorld w;
  w.dir.Write("RAVONIK.PIC", Bytes{});
  DrawTitleScreen(*w.platform, w.band);
  for (int y = 0; y < 480; ++y)
    for (int x = 319; x < 640; ++x) {
      const bool outline = x == 320 || x == 639 || y == 0 || y == 479;
      ASSERT_EQ(w.Pixel(x, y), outline ? 15 : 0) << "x " << x << " y " << y;
    }
  // The kerbs do not depend on the picture and reach the rows right inside the top and bottom
  // outlines.
  EXPECT_EQ(w.Pixel(6, 1), 29);
  EXPECT_EQ(w.Pixel(314, 478), 29);
}

TEST(TitleScreen, AReadOnlyPictureIsDrawnNormally) {
  TitleWorld w;
  w.dir.Write("RAVONIK.PIC", TitleFile(kFullPicture));
  // With only the owner's read bit set, an open that also asked for write access would be refused
  // for an ordinary user.
  std::filesystem::permissions(w.dir.path() / "RAVONIK.PIC", std::filesystem::perms::owner_read);
  DrawTitleScreen(*w.platform, w.band);
  EXPECT_EQ(w.backend.stdout_text(), "");
  // This pixel is picture column 81 of row 300, so it comes from the second band.
  EXPECT_EQ(w.Pixel(400, 300), TitleScreenColour(400, 300));
}

// The failed step ends the program with its code; the screen keeps what was drawn so far.
TEST(TitlePicture, EveryFailedStepEndsWithItsCodeAndKeepsTheScreen) {
  struct Case {
    const char* what;
    std::function<void(TitleWorld&)> arrange;
    int code;
    int rows_drawn;  // picture rows on the screen when the program ends
  };
  // The lambdas below capture this by reference, so it has to outlive the loop that runs them.
  const Bytes picture = TitleFile(kFullPicture);
  const Case cases[] = {
      {"missing file", [](TitleWorld&) {}, 2, 0},
      {"a directory in place of the file",
       [](TitleWorld& w) { std::filesystem::create_directory(w.dir.path() / "RAVONIK.PIC"); }, 5, 0},
      {"the first read fails",
       [&](TitleWorld& w) {
         w.dir.Write("RAVONIK.PIC", picture);
         // Makes the first read fail with code 30, a value no other case uses, which shows that
         // the code is passed through and not fixed.
         w.files.FailRead(1, 30);
       },
       30, 0},
      {"the second read fails",
       [&](TitleWorld& w) {
         w.dir.Write("RAVONIK.PIC", picture);
         // Band 0 was plotted before this read, so its 160 rows remain on the screen.
         w.files.FailRead(2, 5);
       },
       5, 160},
      {"the close fails",
       [&](TitleWorld& w) {
         w.dir.Write("RAVONIK.PIC", picture);
         // The close comes after the last band but before the kerbs and frames, hence 480 picture
         // rows and nothing else.
         w.files.FailClose(1, 5);
       },
       5, 480},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TitleWorld w;
    c.arrange(w);
    // The drawing call ends the program instead of returning an error; EndStatus gives the exit
    // code, and the report on stdout must carry the same one.
    EXPECT_EQ(EndStatus([&] { DrawTitleScreen(*w.platform, w.band); }), c.code);
    const auto report = ParseRuntimeReport(w.backend.stdout_text());
    ASSERT_TRUE(report.has_value()) << w.backend.stdout_text();
    EXPECT_EQ(report->code, c.code);
    EXPECT_TRUE(w.backend.display_open());
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) {
        const std::uint8_t expected = x >= 319 && y < c.rows_drawn ? At(x - 319, y) : 0;
        ASSERT_EQ(w.Pixel(x, y), expected) << "x " << x << " y " << y << ": no kerbs or frames yet";
      }
  }
}

TEST(TitlePicture, AMissingPictureEndsTheProgramWhileTheScreenIsBlank) {
  HeadlessWorld w;
  w.dir.Remove("RAVONIK.PIC");
  // A click is waiting, so the zero count of mouse reads at the end shows that the program stopped
  // before it asked for input.
  w.PushMouse(kRightButton, 0, 0, 1);
  EXPECT_EQ(w.Run(), 2);
  const auto report = ParseRuntimeReport(w.backend.stdout_text());
  ASSERT_TRUE(report.has_value()) << w.backend.stdout_text();
  EXPECT_EQ(report->code, 2);
  EXPECT_TRUE(w.backend.display_open());
  const std::uint8_t* pixels = w.display().Pixels();
  EXPECT_TRUE(
      std::all_of(pixels, pixels + kScreenWidth * kScreenHeight, [](std::uint8_t p) { return p == 0; }));
  EXPECT_EQ(w.backend.mouse_reads(), 0u);
}

}  // namespace
}  // namespace ravonik::testing
