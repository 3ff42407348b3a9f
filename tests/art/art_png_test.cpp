// PNG conversion of sprites and the title picture: exact round trips in the default palette, and the
// nearest-colour mapping (with its count of changed pixels) for PNGs drawn in any colours.
#include "art_png.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "art_files.h"
#include "platform/palette.h"

namespace ravonik::art {
namespace {

namespace fs = std::filesystem;

// Fixture that gives each test an empty scratch folder and its own way in and out of PNG.
// WriteRgba and ReadRgba call libpng directly, so the conversion functions are checked against
// plain RGBA pixels and not just against each other.
class PngTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs that run at the same time out of each other's folder.
    // Tests within one process reuse the name, which works because TearDown removes the folder
    // after each.
    dir_ = fs::temp_directory_path() / ("ravonik_art_png_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  // Writes an RGBA PNG through libpng's simplified interface, as a paint program might save one.
  void WriteRgba(const std::string& path, int w, int h, const std::vector<std::uint8_t>& rgba) const {
    // libpng wants the structure zeroed and its version set before the first call.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(w);
    image.height = png_uint_32(h);
    image.format = PNG_FORMAT_RGBA;
    // A row stride of 0 means tightly packed rows, so rgba must hold w * h * 4 bytes. A failed
    // ASSERT leaves just this helper; the calling test goes on.
    ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr)) << image.message;
  }

  // Reads any PNG back as RGBA.
  std::vector<std::uint8_t> ReadRgba(const std::string& path, int* w, int* h) const {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    // EXPECT is used because ASSERT cannot stand in a function that returns a value.
    EXPECT_TRUE(png_image_begin_read_from_file(&image, path.c_str())) << image.message;
    // The begin call fills in the file's own format, so the wanted one is set after it and before
    // PNG_IMAGE_SIZE, which depends on it. A 46x46 sprite then needs 46 * 46 * 4 = 8464 bytes.
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> rgba(PNG_IMAGE_SIZE(image));
    EXPECT_TRUE(png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) << image.message;
    *w = int(image.width);
    *h = int(image.height);
    return rgba;
  }

  fs::path dir_;
};

// Every palette index, 0 and 16 (both black) included, in a 46x46 sprite.
IndexedImage AllIndicesSprite() {
  IndexedImage s(kSpriteSize, kSpriteSize);
  // 2116 pixels hold eight full rounds of 0 to 255 (2048 pixels) and the start of a ninth, 0 to
  // 67.
  for (std::size_t i = 0; i < s.pixels.size(); ++i) s.pixels[i] = std::uint8_t(i % 256);
  return s;
}

TEST_F(PngTest, SpriteRoundTripKeepsEveryIndexAndShowsZeroTransparent) {
  const IndexedImage sprite = AllIndicesSprite();
  WriteSpriteFile(Path("S.ART"), sprite);
  WriteIndexedPng(Path("s.png"), ReadSpriteFile(Path("S.ART")), ZeroMeaning::kTransparent);

  int w = 0, h = 0;
  const auto rgba = ReadRgba(Path("s.png"), &w, &h);
  // The size is asserted first because the loop below indexes rgba by the sprite's pixel count.
  ASSERT_EQ(w, 46);
  ASSERT_EQ(h, 46);
  for (std::size_t i = 0; i < sprite.pixels.size(); ++i) {
    const Rgb want = DefaultPalette()[sprite.pixels[i]];
    // Index 16 is black too but must be opaque, so alpha is what separates it from index 0. The
    // colour stored under a transparent pixel is left unchecked.
    const std::uint8_t alpha = sprite.pixels[i] == 0 ? 0 : 255;
    ASSERT_EQ(rgba[4 * i + 3], alpha) << "pixel " << i;
    if (alpha) {
      ASSERT_EQ(rgba[4 * i], want.r) << "pixel " << i;
      ASSERT_EQ(rgba[4 * i + 1], want.g) << "pixel " << i;
      ASSERT_EQ(rgba[4 * i + 2], want.b) << "pixel " << i;
    }
  }

  const PngConversion back = ReadPngToIndices(Path("s.png"), ZeroMeaning::kTransparent);
  EXPECT_EQ(back.changed, 0);
  EXPECT_EQ(back.image, sprite);
  // Writing the indices out again and comparing whole files covers the sprite file's bytes as well
  // as its pixels.
  WriteSpriteFile(Path("T.ART"), back.image);
  EXPECT_EQ(ReadFileBytes(Path("T.ART")), ReadFileBytes(Path("S.ART")));
}

TEST_F(PngTest, TitleRoundTripIsByteForByte) {
  IndexedImage picture(kPictureWidth, kPictureHeight);
  for (int y = 0; y < kPictureHeight; ++y)
    for (int x = 0; x < kPictureWidth; ++x) picture.at(x, y) = std::uint8_t((x * 3 + y * 7) % 256);
  WritePictureFile(Path("RAVONIK.PIC"), picture);
  WriteIndexedPng(Path("t.png"), ReadPictureFile(Path("RAVONIK.PIC")), ZeroMeaning::kBlack);
  int w = 0, h = 0;
  const auto rgba = ReadRgba(Path("t.png"), &w, &h);
  ASSERT_EQ(w, 321);
  ASSERT_EQ(h, 480);
  // Pixel (0, 0) has index 0 by the formula above, and rgba[3] is its alpha.
  EXPECT_EQ(rgba[3], 255) << "colour 0 of the title picture is opaque black";

  const PngConversion back = ReadPngToIndices(Path("t.png"), ZeroMeaning::kBlack);
  EXPECT_EQ(back.changed, 0);
  WritePictureFile(Path("BACK.PIC"), back.image);
  EXPECT_EQ(ReadFileBytes(Path("BACK.PIC")), ReadFileBytes(Path("RAVONIK.PIC")));
}

TEST_F(PngTest, OffPaletteColoursMapToTheNearestEntryAndAreCounted) {
  struct Case {
    const char* what;
    std::uint8_t r, g, b, a;
    int sprite_index;  // expected in a sprite (colour 0 reserved for transparency)
    bool changed;
  };
  const Rgb red = DefaultPalette()[40], grey = DefaultPalette()[26];
  // A case's position in this list is its pixel number, and the title check at the end reads
  // pixels 0 and 3 by number, so new cases belong at the end. Alpha 100 becomes transparent and
  // alpha 200 opaque; both count as changed. The colour under alpha 0 is dropped without counting.
  const std::vector<Case> cases = {
      {"exact palette red", red.r, red.g, red.b, 255, 40, false},
      {"exact palette grey", grey.r, grey.g, grey.b, 255, 26, false},
      {"almost red", std::uint8_t(red.r - 3), std::uint8_t(red.g + 4), red.b, 255, 40, true},
      {"opaque black is the black that is drawn", 0, 0, 0, 255, 16, false},
      {"near black", 3, 2, 1, 255, 16, true},
      {"transparent", 200, 100, 50, 0, 0, false},
      {"mostly transparent", 200, 100, 50, 100, 0, true},
      {"half see-through red", red.r, red.g, red.b, 200, 40, true},
  };
  // The pixels after the cases stay fully transparent. They become index 0 uncounted, so the
  // expected total comes from the cases alone: 4.
  std::vector<std::uint8_t> rgba(46 * 46 * 4, 0);
  long expected_changes = 0;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    rgba[4 * i] = cases[i].r;
    rgba[4 * i + 1] = cases[i].g;
    rgba[4 * i + 2] = cases[i].b;
    rgba[4 * i + 3] = cases[i].a;
    expected_changes += cases[i].changed;
  }
  WriteRgba(Path("painted.png"), 46, 46, rgba);
  const PngConversion sprite = ReadPngToIndices(Path("painted.png"), ZeroMeaning::kTransparent);
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(sprite.image.pixels[i], cases[i].sprite_index) << cases[i].what;
  EXPECT_EQ(sprite.changed, expected_changes);
  EXPECT_TRUE(sprite.had_transparency);

  // For the title picture colour 0 is an ordinary black: opaque black keeps index 0.
  const PngConversion picture = ReadPngToIndices(Path("painted.png"), ZeroMeaning::kBlack);
  // Pixel 3 is the opaque black that became 16 in the sprite reading.
  EXPECT_EQ(picture.image.pixels[3], 0);
  EXPECT_EQ(picture.image.pixels[0], 40);
}

TEST_F(PngTest, EveryNearestColourIsAPaletteEntryCloserThanAnyOther) {
  // A gradient of many colours: each result must be at least as close as every other candidate.
  std::vector<std::uint8_t> rgba(46 * 46 * 4);
  // The channels step at different rates and wrap at 256: pixel 7 has red 259 - 256 = 3, green 77
  // and blue 44.
  for (std::size_t i = 0; i < 46 * 46; ++i) {
    rgba[4 * i] = std::uint8_t(i * 37);
    rgba[4 * i + 1] = std::uint8_t(i * 11);
    rgba[4 * i + 2] = std::uint8_t(i * 5 + 9);
    rgba[4 * i + 3] = 255;
  }
  WriteRgba(Path("g.png"), 46, 46, rgba);
  const PngConversion got = ReadPngToIndices(Path("g.png"), ZeroMeaning::kBlack);
  // Squared distance with the three channels weighted alike; differences of 3, -4 and 0 give 25.
  auto distance = [&](std::size_t i, int index) {
    const Rgb p = DefaultPalette()[std::size_t(index)];
    const long dr = long{rgba[4 * i]} - p.r, dg = long{rgba[4 * i + 1]} - p.g,
               db = long{rgba[4 * i + 2]} - p.b;
    return dr * dr + dg * dg + db * db;
  };
  for (std::size_t i = 0; i < 46 * 46; ++i) {
    const long chosen = distance(i, got.image.pixels[i]);
    // Less-or-equal lets ties pass: the black entries 0 and 16 are equally far from any colour,
    // and either is a right answer.
    for (int k = 0; k < 256; ++k) ASSERT_LE(chosen, distance(i, k)) << "pixel " << i << " index " << k;
  }
}

TEST_F(PngTest, RefusesWhatIsNoPng) {
  // Nine bytes are more than PNG's eight-byte signature, so there is a full signature's worth to
  // read and it is the wrong one.
  WriteFileBytes(Path("fake.png"), {'n', 'o', 't', ' ', 'p', 'n', 'g', '!', '!'});
  EXPECT_THROW(ReadPngToIndices(Path("fake.png"), ZeroMeaning::kBlack), ArtError);
  EXPECT_THROW(ReadPngToIndices(Path("missing.png"), ZeroMeaning::kBlack), ArtError);
}

}  // namespace
}  // namespace ravonik::art
