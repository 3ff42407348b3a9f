// Checks of the sprite set against the way the game draws each file.
#include "art_rules.h"

#include "sheet.h"

namespace ravonik::art {

bool InWindow(int column, int row) {
  return column >= kWindowLeft && column <= kWindowRight && row >= kWindowTop && row <= kWindowBottom;
}

std::vector<std::string> CheckArtRules(const SpriteSet& sprites) {
  std::vector<std::string> problems;
  for (const std::string& name : SpriteFileNames()) {
    const auto it = sprites.find(name);
    if (it == sprites.end())
      problems.push_back(name + " is missing");
    else if (it->second.width != kSpriteSize || it->second.height != kSpriteSize)
      problems.push_back(name + " is not 46x46");
  }
  if (!problems.empty()) return problems;

  const IndexedImage& first_dial = sprites.at("KPDPIC_1.ART");
  for (const char* name : {"KPDPIC_2.ART", "KPDPIC_3.ART", "KPDPIC_4.ART", "KPDPIC_5.ART"}) {
    const IndexedImage& dial = sprites.at(name);
    int differing = 0;
    for (std::size_t i = 0; i < dial.pixels.size(); ++i)
      differing += (dial.pixels[i] != 0) != (first_dial.pixels[i] != 0);
    if (differing)
      problems.push_back(
          std::string(name) + ": " + std::to_string(differing) +
          " pixels differ from KPDPIC_1.ART in being 0; every dial must paint the same footprint");
  }

  for (const std::string& name : SpriteFileNames()) {
    const bool windowed = name.rfind("CAR", 0) == 0 ? name != "CARBPROF.ART" : name.rfind("PREDMET", 0) == 0;
    if (!windowed) continue;
    const IndexedImage& art = sprites.at(name);
    int outside = 0, inside = 0;
    for (int r = 1; r <= kSpriteSize; ++r)
      for (int c = 1; c <= kSpriteSize; ++c)
        if (art.at(c - 1, r - 1) != 0) ++(InWindow(c, r) ? inside : outside);
    if (outside)
      problems.push_back(name + ": " + std::to_string(outside) +
                         " non-zero pixels outside columns 6-40, rows 2-45, which the game never shows");
    if (!inside && name.rfind("CARDEAD", 0) != 0)
      problems.push_back(name + ": nothing inside the kept window");
  }

  int blue_when_greyed = 0;
  for (std::uint8_t v : sprites.at("CARBPROF.ART").pixels) blue_when_greyed += v >= 1 && v <= 8;
  if (blue_when_greyed)
    problems.push_back("CARBPROF.ART: " + std::to_string(blue_when_greyed) +
                       " pixels of colours 1-8, which a spent life turns into colour 32 (blue)");
  return problems;
}

}  // namespace ravonik::art
