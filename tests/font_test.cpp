// Properties of the display's 8x8 font: coverage, distinct glyphs, cell spacing and clean strokes.
#include "platform/font.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace ravonik {
namespace {

using Glyph = std::array<std::uint8_t, 8>;

constexpr std::string_view kDescenders = "gjpqy,;_";

bool Pixel(const Glyph& g, int x, int y) {
  return x >= 0 && x < 8 && y >= 0 && y < 8 && (g[y] & (0x80 >> x)) != 0;
}

bool Empty(const Glyph& g) {
  return g == Glyph{};
}

std::string Name(int c) {
  return "character " + std::to_string(c) + " '" + std::string(1, char(c)) + "'";
}

// The topmost and lowest rows holding a set pixel; -1 for both when the glyph is empty.
std::pair<int, int> RowSpan(const Glyph& g) {
  int top = -1, bottom = -1;
  for (int y = 0; y < 8; ++y) {
    if (g[y] == 0) continue;
    if (top < 0) top = y;
    bottom = y;
  }
  return {top, bottom};
}

// How many 8-connected pieces the set pixels form; a stray or misplaced pixel makes an extra piece.
int Pieces(const Glyph& g) {
  bool seen[8][8] = {};
  int pieces = 0;
  for (int y0 = 0; y0 < 8; ++y0) {
    for (int x0 = 0; x0 < 8; ++x0) {
      if (!Pixel(g, x0, y0) || seen[y0][x0]) continue;
      ++pieces;
      int stack[64][2];
      int top = 0;
      stack[top][0] = x0, stack[top][1] = y0, ++top;
      seen[y0][x0] = true;
      while (top > 0) {
        --top;
        const int x = stack[top][0], y = stack[top][1];
        for (int dy = -1; dy <= 1; ++dy) {
          for (int dx = -1; dx <= 1; ++dx) {
            const int nx = x + dx, ny = y + dy;
            if (!Pixel(g, nx, ny) || seen[ny][nx]) continue;
            seen[ny][nx] = true;
            stack[top][0] = nx, stack[top][1] = ny, ++top;
          }
        }
      }
    }
  }
  return pieces;
}

TEST(FontTest, EveryPrintableCharacterButSpaceHasPixels) {
  for (int c = 33; c <= 126; ++c) EXPECT_FALSE(Empty(FontGlyph(c))) << Name(c);
}

TEST(FontTest, SpaceAndCharactersOutsidePrintableAsciiAreEmpty) {
  for (int c : {32, 0, 1, 10, 31, 127, 128, 200, 255}) EXPECT_TRUE(Empty(FontGlyph(c))) << "character " << c;
}

TEST(FontTest, NoTwoPrintableCharactersShareAGlyph) {
  std::map<Glyph, int> owner;
  for (int c = 33; c <= 126; ++c) {
    const auto [it, fresh] = owner.emplace(FontGlyph(c), c);
    EXPECT_TRUE(fresh) << Name(c) << " looks exactly like " << Name(it->second);
  }
}

// The blank right column keeps neighbouring cells on a line apart; the blank bottom row keeps lines apart,
// and only characters that hang below the baseline may use it.
TEST(FontTest, GlyphsLeaveTheRightColumnAndBottomRowAsSpacing) {
  for (int c = 32; c <= 126; ++c) {
    const Glyph g = FontGlyph(c);
    for (int y = 0; y < 8; ++y) EXPECT_FALSE(Pixel(g, 7, y)) << Name(c) << " row " << y;
    if (kDescenders.find(char(c)) == std::string_view::npos) {
      EXPECT_EQ(g[7], 0) << Name(c);
    }
  }
}

// Panel texts such as "SCORE: -32768" must sit on one baseline with one height, or they look ragged.
TEST(FontTest, CapitalsAndDigitsShareCapHeightAndBaseline) {
  std::string chars;
  for (char c = 'A'; c <= 'Z'; ++c) chars += c;
  for (char c = '0'; c <= '9'; ++c) chars += c;
  for (char c : chars) {
    const auto [top, bottom] = RowSpan(FontGlyph(c));
    EXPECT_EQ(top, 0) << Name(c);
    EXPECT_EQ(bottom, 6) << Name(c);
  }
  for (char c = 'a'; c <= 'z'; ++c) {
    if (kDescenders.find(c) != std::string_view::npos) continue;
    EXPECT_EQ(RowSpan(FontGlyph(c)).second, 6) << Name(c) << " should stand on the baseline";
  }
}

TEST(FontTest, LettersDigitsAndMinusAreDrawnInOneStroke) {
  std::string chars = "-";
  for (char c = 'A'; c <= 'Z'; ++c) chars += c;
  for (char c = '0'; c <= '9'; ++c) chars += c;
  for (char c = 'a'; c <= 'z'; ++c) {
    if (c != 'i' && c != 'j') chars += c;
  }
  for (char c : chars) EXPECT_EQ(Pieces(FontGlyph(c)), 1) << Name(c);
  // The dotted characters are two pieces: the dot and the rest.
  for (char c : std::string_view("ij:;!?")) EXPECT_EQ(Pieces(FontGlyph(c)), 2) << Name(c);
}

}  // namespace
}  // namespace ravonik
