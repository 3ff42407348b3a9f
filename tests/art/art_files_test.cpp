// The sprite and title picture formats as the art tools write and read them, the text pixel maps and
// the art rules the generator enforces.
#include "art_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "art_map.h"
#include "art_rules.h"
#include "assets/data_files.h"
#include "race/hud.h"

namespace ravonik::art {
namespace {

// Tests the art library on made-up images, map texts and sprite sets held in memory. The format
// and map tests go from an image to bytes or text and back, and also feed in damaged input, which
// must end in an ArtError. The rule tests start from a set that passes and break one thing at a
// time; there a refusal is a line of text in the list CheckArtRules returns. Where the wording
// matters, a test looks for part of the message only.
std::vector<std::uint8_t> Bytes(const std::string& s) {
  return {s.begin(), s.end()};
}

// A sprite whose every byte differs from its neighbours and that holds the awkward values 0, 10, 13
// and 26 that look like line ends or an end-of-file mark.
IndexedImage PatternSprite() {
  IndexedImage s(kSpriteSize, kSpriteSize);
  // The value wraps at 256 and moves by 7 from byte to byte, so pixels shifted by one place would
  // not compare equal. The special values are set afterwards, or this loop would overwrite them.
  for (std::size_t i = 0; i < s.pixels.size(); ++i) s.pixels[i] = std::uint8_t(i * 7 + 3);
  // 13 and 10 open the pixels just as a line end would, so a reader that went on looking for line
  // ends after the third would lose them.
  s.at(0, 0) = 13;
  s.at(1, 0) = 10;
  s.at(2, 0) = 26;
  s.at(45, 45) = 0;
  return s;
}

TEST(SpriteFormat, WritesThreeCrLfHeaderLinesThenTheRawPixels) {
  const IndexedImage sprite = PatternSprite();
  const std::vector<std::uint8_t> bytes = EncodeSprite(sprite, {"one", "", "three"});
  // The empty second line is a bare CR LF, so the header is 5 + 2 + 7 = 14 bytes and the file
  // 2130.
  const std::string expected_header = "one\r\n\r\nthree\r\n";
  ASSERT_EQ(bytes.size(), expected_header.size() + 2116);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + std::ptrdiff_t(expected_header.size())),
            expected_header);
  EXPECT_TRUE(std::equal(sprite.pixels.begin(), sprite.pixels.end(),
                         bytes.begin() + std::ptrdiff_t(expected_header.size())));
  EXPECT_EQ(DecodeSprite(bytes, "x"), sprite);
}

TEST(SpriteFormat, StandardHeaderHoldsNoLineEndOrSubInsideALine) {
  // Given no header lines, EncodeSprite writes its standard header, and that is what the loop
  // walks through.
  const std::vector<std::uint8_t> bytes = EncodeSprite(PatternSprite());
  // Exactly three CRs before the pixels, each followed by LF, and no SUB or lone LF among them.
  std::size_t pos = 0;
  for (int line = 0; line < 3; ++line) {
    while (bytes[pos] != 13) {
      ASSERT_NE(bytes[pos], 26);
      ASSERT_NE(bytes[pos], 10);
      ++pos;
    }
    ASSERT_EQ(bytes[pos + 1], 10);
    pos += 2;
  }
  EXPECT_EQ(bytes.size() - pos, 2116u);
}

TEST(SpriteFormat, RefusesHeaderLinesTheGameWouldMisread) {
  // The last literal is split because a hex escape takes in each hex digit that follows, so the b
  // would otherwise become part of the number.
  for (const std::string& bad : {std::string("a\rb"), std::string("a\nb"),
                                 std::string("a\x1a"
                                             "b")})
    EXPECT_THROW(EncodeSprite(PatternSprite(), {"ok", bad, "ok"}), ArtError) << bad;
  // Two lines are one too few for a header, and a width of 45 is one column short of a sprite.
  EXPECT_THROW(EncodeSprite(PatternSprite(), {"only", "two"}), ArtError);
  EXPECT_THROW(EncodeSprite(IndexedImage(45, 46)), ArtError);
}

TEST(SpriteFormat, DecodesAsTheGameSkipsLines) {
  // The pixels are all 5, which is neither CR, LF nor SUB, so they cannot supply a line end that a
  // header lacks.
  const std::string pixels(2116, '\x05');
  struct Case {
    const char* what;
    std::string bytes;
    bool ok;
  };
  // A CR ends a line and an LF right after it is skipped, so the first two cases leave the same
  // pixels. With LF alone the search for a CR runs on through the pixels to the end of the data.
  const std::vector<Case> cases = {
      {"lone CR line ends", "a\rb\rc\r" + pixels, true},
      {"a CR LF line end", "a\r\nb\r\nc\r\n" + pixels, true},
      {"lone LF does not end a line", "a\nb\nc\n" + pixels, false},
      {"SUB in the header", "a\r\n\x1a\r\nc\r\n" + pixels, false},
      {"too few pixel bytes", "a\r\nb\r\nc\r\n" + pixels.substr(1), false},
  };
  for (const Case& c : cases) {
    if (c.ok) {
      const IndexedImage s = DecodeSprite(Bytes(c.bytes), "t");
      EXPECT_TRUE(std::all_of(s.pixels.begin(), s.pixels.end(), [](std::uint8_t v) { return v == 5; }))
          << c.what;
    } else {
      EXPECT_THROW(DecodeSprite(Bytes(c.bytes), "t"), ArtError) << c.what;
    }
  }
}

TEST(PictureFormat, IsExactly321By480RawBytes) {
  IndexedImage picture(kPictureWidth, kPictureHeight);
  // 251 does not divide 321, so each row starts on another value than the one before: row 1 begins
  // with 321 % 251 = 70. Rows swapped or cut at the wrong width would show.
  for (std::size_t i = 0; i < picture.pixels.size(); ++i) picture.pixels[i] = std::uint8_t(i % 251);
  const auto bytes = EncodePicture(picture);
  ASSERT_EQ(bytes.size(), 154080u);
  // Rows follow each other without padding, so column 5 of row 2 is byte 647.
  EXPECT_EQ(bytes[321 * 2 + 5], picture.at(5, 2));
  EXPECT_EQ(DecodePicture(bytes, "p"), picture);
  // One byte short here, and one column short below: neither size is stretched or padded to fit.
  EXPECT_THROW(DecodePicture(std::vector<std::uint8_t>(154079), "p"), ArtError);
  EXPECT_THROW(EncodePicture(IndexedImage(320, 480)), ArtError);
}

// Builds a complete map text with the given row on top and 45 rows of dots, the symbol for 0,
// under it.
std::string SmallMap(const std::string& first_row) {
  std::string text =
      "# a comment\nfile CARPIC_1.ART\n\nlegend\n.   0  nothing\nR  40  body\nK  16  black\n\npixels\n";
  text += first_row + "\n";
  for (int y = 1; y < 46; ++y) text += std::string(46, '.') + "\n";
  return text;
}

TEST(SpriteMap, ParsesLegendAndPixelsAndWritesThemBack) {
  const std::string row = "RK" + std::string(44, '.');
  const SpriteMap map = ParseSpriteMap(SmallMap(row), "m");
  EXPECT_EQ(map.file, "CARPIC_1.ART");
  EXPECT_EQ(map.image.at(0, 0), 40);
  EXPECT_EQ(map.image.at(1, 0), 16);
  EXPECT_EQ(map.image.at(2, 0), 0);
  // The written text is checked by parsing it again, so its spacing may differ from the input as
  // long as the picture and the comments survive.
  const SpriteMap again = ParseSpriteMap(FormatSpriteMap(map), "m2");
  EXPECT_EQ(again.image, map.image);
  EXPECT_EQ(again.comments, map.comments);
}

TEST(SpriteMap, ReportsTheLineOfAMistake) {
  struct Case {
    std::string text;
    std::string message_part;
  };
  // Columns in the messages count from 1. The two legend cases stop at the pixels line, so their
  // messages also show that a bad legend is reported ahead of the missing rows.
  const std::vector<Case> cases = {
      {SmallMap("RX" + std::string(44, '.')), "'X' in column 2 is not in the legend"},
      {SmallMap(std::string(45, '.')), "has 45 characters"},
      {"file CARPIC_1.ART\nlegend\n. 0\n. 16\npixels\n", "defined twice"},
      {"file CARPIC_1.ART\nlegend\n. 300\npixels\n", "0..255"},
      {[] {
         std::string t = SmallMap(std::string(46, '.'));
         return t.replace(t.find("CARPIC_1.ART"), 12, "CARPIC_1.TXT");
       }(),
       "no .ART name"},
  };
  for (const Case& c : cases) {
    try {
      ParseSpriteMap(c.text, "map.txt");
      ADD_FAILURE() << "accepted: " << c.message_part;
    } catch (const ArtError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << e.what();
    }
  }
}

TEST(SpriteMap, FromImageKeepsKnownSymbolsAndNamesNewColours) {
  const SpriteMap previous = ParseSpriteMap(SmallMap("RK" + std::string(44, '.')), "m");
  IndexedImage image = previous.image;
  image.at(5, 5) = 123;  // a colour the old legend does not have
  image.at(1, 0) = 0;    // 16 no longer used: its entry goes
  const SpriteMap map = MapFromImage(image, previous);
  // Going through the text also shows that the symbol picked for 123 is one the parser accepts.
  const SpriteMap parsed = ParseSpriteMap(FormatSpriteMap(map), "new");
  EXPECT_EQ(parsed.image, image);
  // A zero character stands for a colour without a legend entry: 16 must give it and 123 must not.
  auto symbol_of = [&](int index) {
    for (const auto& e : parsed.legend)
      if (e.index == index) return e.symbol;
    return '\0';
  };
  EXPECT_EQ(symbol_of(40), 'R');
  EXPECT_EQ(symbol_of(16), '\0');
  EXPECT_NE(symbol_of(123), '\0');
}

// A set that keeps every rule: one pixel inside the window of each sprite, identical dial discs.
SpriteSet SoundSet() {
  SpriteSet set;
  for (const std::string name : kSpriteFiles) {
    IndexedImage s(kSpriteSize, kSpriteSize);
    // One pixel is enough to count as drawn. Its colour greys to 29, so the life icon passes as
    // well.
    s.at(22, 22) = 44;
    set[name] = s;
  }
  return set;
}

TEST(ArtRules, AcceptASoundSetAndNameEachBrokenRule) {
  EXPECT_TRUE(CheckArtRules(SoundSet()).empty());
  struct Case {
    const char* what;
    std::function<void(SpriteSet&)> edit;
    std::string message_part;
  };
  // Coordinates count from 0: at(40, 20) is column 41, just right of the window, and at(20, 0) is
  // row 1, just above it. Colour 8 is refused on the life icon because its grey is 32.
  const std::vector<Case> cases = {
      {"missing file", [](SpriteSet& s) { s.erase("CARDEAD4.ART"); }, "CARDEAD4.ART is missing"},
      {"dial footprint", [](SpriteSet& s) { s["KPDPIC_3.ART"].at(10, 10) = 16; },
       "KPDPIC_3.ART: 1 pixels differ"},
      {"car pixel outside the window, column 41", [](SpriteSet& s) { s["CARPIC_2.ART"].at(40, 20) = 40; },
       "CARPIC_2.ART: 1 non-zero pixels outside"},
      {"crash pixel in row 1", [](SpriteSet& s) { s["CARDEAD1.ART"].at(20, 0) = 40; },
       "CARDEAD1.ART: 1 non-zero"},
      {"empty obstacle", [](SpriteSet& s) { s["PREDMET1.ART"].at(22, 22) = 0; },
       "PREDMET1.ART: nothing inside"},
      {"life icon greys to blue", [](SpriteSet& s) { s["CARBPROF.ART"].at(3, 3) = 8; },
       "CARBPROF.ART: 1 pixels"},
  };
  for (const Case& c : cases) {
    // Each case edits a fresh set, and exactly one problem may come back, so a broken rule must
    // not set off another.
    SpriteSet set = SoundSet();
    c.edit(set);
    const auto problems = CheckArtRules(set);
    ASSERT_EQ(problems.size(), 1u) << c.what;
    EXPECT_NE(problems[0].find(c.message_part), std::string::npos) << c.what << ": " << problems[0];
  }
  // The window's own edges are inside: column 6 and 40, row 2 and 45 may be drawn.
  SpriteSet edges = SoundSet();
  for (auto [x, y] : {std::pair{5, 1}, std::pair{39, 44}}) edges["CARPIC_1.ART"].at(x, y) = 40;
  EXPECT_TRUE(CheckArtRules(edges).empty());
}

TEST(ArtRules, GreyedColourFollowsTheGameFormula) {
  // The pairs fit 32 - v / 16 rounded to the nearest whole number, halves upwards: 8 gives 31.5
  // and so 32, 9 gives 31.44 and so 31, and 248 gives 16.5 and so 17.
  for (auto [v, grey] :
       {std::pair{1, 32}, {8, 32}, {9, 31}, {44, 29}, {176, 21}, {248, 17}, {249, 16}, {255, 16}})
    EXPECT_EQ(GreyColour(v), grey) << v;
}

}  // namespace
}  // namespace ravonik::art
