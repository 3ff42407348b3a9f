// The rules the game's drawing imposes on the art, checked on a full set of sprites.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "art_files.h"

namespace ravonik::art {

// Sprites by file name ("CARPIC_1.ART" ...).
using SpriteSet = std::map<std::string, IndexedImage>;

// One line per broken rule, empty when the set is sound:
// - all nineteen files are present and 46x46;
// - the five gear dials paint the same footprint with non-zero pixels, since each is drawn over the
//   last without clearing and only its non-zero pixels are drawn;
// - the cars, bonus, obstacle and crash frames draw nothing outside the kept window (cols 6-40,
//   rows 2-45), and the cars, bonus and obstacle draw something inside it;
// - the life icon uses no colour 1..8, whose greyed colour would be 32, a blue, instead of a grey.
std::vector<std::string> CheckArtRules(const SpriteSet& sprites);

// Whether the race shows only the kept window of the named sprite, colour 0 drawn black: the cars,
// bonus, obstacle and crash frames. The gear dials and the life icon are drawn whole, 0 left out.
bool ShownThroughWindow(const std::string& name);

}  // namespace ravonik::art
