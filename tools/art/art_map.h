// Text pixel maps: the editable source of a sprite, one character per pixel with a legend of indices.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "art_files.h"

namespace ravonik::art {

// A map file reads:
//   # comment lines (any number, kept when the map is written again)
//   file CARPIC_1.ART
//   legend
//   . 0 what colour 0 stands for here
//   R 40 body
//   pixels
//   46 lines of 46 legend characters, top row first
// Blank lines may stand anywhere before "pixels"; after the 46 rows only blank or comment lines.
struct SpriteMap {
  struct Entry {
    char symbol;
    int index;
    std::string note;
  };
  std::vector<std::string> comments;  // without the leading "# "
  std::string file;                   // the sprite file the map becomes, e.g. "CARPIC_1.ART"
  std::vector<Entry> legend;
  IndexedImage image;
};

SpriteMap ParseSpriteMap(std::string_view text, const std::string& name);
std::string FormatSpriteMap(const SpriteMap& map);

// A map of `image`, reusing the symbols and notes of `previous` for indices it already names and
// giving every other index a fresh symbol. Entries no pixel uses are dropped.
SpriteMap MapFromImage(const IndexedImage& image, const SpriteMap& previous);

}  // namespace ravonik::art
