// The default palette against the colours the VGA BIOS loads, written out entry by entry.
#include "platform/palette.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace ravonik {
namespace {

// 8-bit RGB of all 256 entries, row by row, eight to a line.
const char* const kVgaDefault[256] = {
    "000000", "0000AA", "00AA00", "00AAAA", "AA0000", "AA00AA", "AA5500", "AAAAAA", "555555", "5555FF",
    "55FF55", "55FFFF", "FF5555", "FF55FF", "FFFF55", "FFFFFF", "000000", "141414", "202020", "2D2D2D",
    "393939", "454545", "515151", "616161", "717171", "828282", "929292", "A2A2A2", "B6B6B6", "CACACA",
    "E3E3E3", "FFFFFF", "0000FF", "4100FF", "7D00FF", "BE00FF", "FF00FF", "FF00BE", "FF007D", "FF0041",
    "FF0000", "FF4100", "FF7D00", "FFBE00", "FFFF00", "BEFF00", "7DFF00", "41FF00", "00FF00", "00FF41",
    "00FF7D", "00FFBE", "00FFFF", "00BEFF", "007DFF", "0041FF", "7D7DFF", "9E7DFF", "BE7DFF", "DF7DFF",
    "FF7DFF", "FF7DDF", "FF7DBE", "FF7D9E", "FF7D7D", "FF9E7D", "FFBE7D", "FFDF7D", "FFFF7D", "DFFF7D",
    "BEFF7D", "9EFF7D", "7DFF7D", "7DFF9E", "7DFFBE", "7DFFDF", "7DFFFF", "7DDFFF", "7DBEFF", "7D9EFF",
    "B6B6FF", "C6B6FF", "DBB6FF", "EBB6FF", "FFB6FF", "FFB6EB", "FFB6DB", "FFB6C6", "FFB6B6", "FFC6B6",
    "FFDBB6", "FFEBB6", "FFFFB6", "EBFFB6", "DBFFB6", "C6FFB6", "B6FFB6", "B6FFC6", "B6FFDB", "B6FFEB",
    "B6FFFF", "B6EBFF", "B6DBFF", "B6C6FF", "000071", "1C0071", "390071", "550071", "710071", "710055",
    "710039", "71001C", "710000", "711C00", "713900", "715500", "717100", "557100", "397100", "1C7100",
    "007100", "00711C", "007139", "007155", "007171", "005571", "003971", "001C71", "393971", "453971",
    "553971", "613971", "713971", "713961", "713955", "713945", "713939", "714539", "715539", "716139",
    "717139", "617139", "557139", "457139", "397139", "397145", "397155", "397161", "397171", "396171",
    "395571", "394571", "515171", "595171", "615171", "695171", "715171", "715169", "715161", "715159",
    "715151", "715951", "716151", "716951", "717151", "697151", "617151", "597151", "517151", "517159",
    "517161", "517169", "517171", "516971", "516171", "515971", "000041", "100041", "200041", "310041",
    "410041", "410031", "410020", "410010", "410000", "411000", "412000", "413100", "414100", "314100",
    "204100", "104100", "004100", "004110", "004120", "004131", "004141", "003141", "002041", "001041",
    "202041", "282041", "312041", "392041", "412041", "412039", "412031", "412028", "412020", "412820",
    "413120", "413920", "414120", "394120", "314120", "284120", "204120", "204128", "204131", "204139",
    "204141", "203941", "203141", "202841", "2D2D41", "312D41", "352D41", "3D2D41", "412D41", "412D3D",
    "412D35", "412D31", "412D2D", "41312D", "41352D", "413D2D", "41412D", "3D412D", "35412D", "31412D",
    "2D412D", "2D4131", "2D4135", "2D413D", "2D4141", "2D3D41", "2D3541", "2D3141", "000000", "000000",
    "000000", "000000", "000000", "000000", "000000", "000000",
};

std::string Hex(Rgb c) {
  // Six digits and the terminating zero fit in eight bytes. The zero-padded upper-case format must
  // match the spelling in kVgaDefault, since the two are compared as text.
  char s[8];
  std::snprintf(s, sizeof s, "%02X%02X%02X", c.r, c.g, c.b);
  return s;
}

TEST(Palette, EveryEntryMatchesTheVgaDefault) {
  // The entry number in the message locates a mismatch, as many colours in the table look alike.
  for (int i = 0; i < 256; ++i) EXPECT_EQ(Hex(DefaultPalette()[i]), kVgaDefault[i]) << "entry " << i;
}

TEST(Palette, SixBitValuesWidenByRounding) {
  // 21 → 85 and 42 → 170 only come out right with (c * 255 + 31) / 63.
  const auto& six = DefaultPalette6();
  EXPECT_EQ(six[8], (Rgb{21, 21, 21}));
  // Adding 31, just under half of 63, turns integer division into rounding: 21 gives 5386 / 63 =
  // 85 and 42 gives 10741 / 63 = 170. A 16 gives 4111 / 63 = 65, where division without the 31
  // would give 64.
  EXPECT_EQ(DefaultPalette()[8], (Rgb{85, 85, 85}));
  EXPECT_EQ(six[7], (Rgb{42, 42, 42}));
  EXPECT_EQ(DefaultPalette()[7], (Rgb{170, 170, 170}));
  // The VGA palette registers hold six bits per channel, so 63 is the largest value.
  for (int i = 0; i < 256; ++i) EXPECT_LE(six[i].r, 63) << i;
}

TEST(Palette, PackedWordsAndNearestEntry) {
  // Entry 4 is pure red, so it pins the channel order: red lies in bits 16 to 23 and the top byte
  // is zero. White alone could not show swapped channels.
  EXPECT_EQ(DefaultPaletteXrgb()[4], 0xAA0000u);
  EXPECT_EQ(DefaultPaletteXrgb()[15], 0xFFFFFFu);
  // When several entries hold the same colour, the lowest index wins: black is at 0, 16 and 248 to
  // 255, white at 15 and 31. The last case is not an exact entry; it lies five away from entry 12,
  // FF5555, in each channel.
  struct Case {
    Rgb colour;
    int index;
  } cases[] = {
      {{0, 0, 0}, 0},         // black: the lowest of the many black entries
      {{255, 255, 255}, 15},  // white comes before the grey ramp's white
      {{170, 0, 0}, 4},       // exact entries map to themselves
      {{20, 20, 20}, 17},     // the darkest grey of the ramp
      {{250, 80, 80}, 12},    // near the bright red
  };
  for (const Case& c : cases) EXPECT_EQ(NearestPaletteIndex(c.colour), c.index) << Hex(c.colour);
  // Stops at 248 because the remaining entries are all black, a colour already covered by entry 0.
  for (int i = 0; i < 248; ++i) {
    const int j = NearestPaletteIndex(DefaultPalette()[i]);
    // Colours are compared, not indices, because a duplicate maps to its first occurrence: entry
    // 16 comes back as 0 and entry 31 as 15.
    EXPECT_EQ(DefaultPalette()[j], DefaultPalette()[i]) << i;
  }
}

}  // namespace
}  // namespace ravonik
