// Checks of the sprite set against the way the game draws each file.
#include "art_rules.h"

#include <algorithm>

#include "assets/data_files.h"
#include "race/hud.h"

namespace ravonik::art {
namespace {

// Gathers one message per finding from passes over a sprite set, so the caller can print them all
// at once. Presence and size come first, and the passes after them run only on a full set of the
// right size. Those compare the dials with each other, count pixels inside and outside the window,
// and test the life icon's greys.
template <std::size_t N>
bool IsOneOf(const std::string& name, const std::array<const char*, N>& names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

// Decides by exclusion: a name that is neither the life icon nor a dial counts as windowed, even
// an unknown one.
bool ShownThroughWindow(const std::string& name) {
  return name != kLifeIconFile && !IsOneOf(name, kGearDialFiles);
}

std::vector<std::string> CheckArtRules(const SpriteSet& sprites) {
  std::vector<std::string> problems;
  for (const std::string name : kSpriteFiles) {
    const auto it = sprites.find(name);
    if (it == sprites.end())
      problems.push_back(name + " is missing");
    else if (it->second.width != kSpriteSize || it->second.height != kSpriteSize)
      problems.push_back(name + " is not 46x46");
  }
  // The passes below look names up with at(), which throws on a missing one, and walk two pixel
  // arrays with one index.
  if (!problems.empty()) return problems;

  const IndexedImage& first_dial = sprites.at(kGearDialFiles[0]);
  for (std::size_t n = 1; n < kGearDialFiles.size(); ++n) {
    const std::string name = kGearDialFiles[n];
    const IndexedImage& dial = sprites.at(name);
    int differing = 0;
    // Only zero against non-zero counts: 5 over 9 adds nothing, 0 over 9 adds one.
    for (std::size_t i = 0; i < dial.pixels.size(); ++i)
      differing += (dial.pixels[i] != 0) != (first_dial.pixels[i] != 0);
    if (differing)
      problems.push_back(name + ": " + std::to_string(differing) + " pixels differ from " +
                         kGearDialFiles[0] + " in being 0; every dial must paint the same footprint");
  }

  for (const std::string name : kSpriteFiles) {
    if (!ShownThroughWindow(name)) continue;
    const IndexedImage& art = sprites.at(name);
    int outside = 0, inside = 0;
    // The window counts columns and rows from 1, the image from 0, hence the - 1 in at().
    for (int r = 1; r <= kSpriteSize; ++r)
      for (int c = 1; c <= kSpriteSize; ++c)
        if (art.at(c - 1, r - 1) != 0) ++(kSpriteWindow.Contains(c, r) ? inside : outside);
    if (outside)
      problems.push_back(name + ": " + std::to_string(outside) + " non-zero pixels outside columns " +
                         std::to_string(kSpriteWindow.left) + "-" + std::to_string(kSpriteWindow.right) +
                         ", rows " + std::to_string(kSpriteWindow.top) + "-" +
                         std::to_string(kSpriteWindow.bottom) + ", which the game never shows");
    // A crash frame may be empty inside the window.
    if (!inside && !IsOneOf(name, kCrashFrameFiles))
      problems.push_back(name + ": nothing inside the kept window");
  }

  // The greys are colours 16..31; the lowest colours would grey to 32, a blue.
  int blue_when_greyed = 0;
  for (std::uint8_t v : sprites.at(kLifeIconFile).pixels) blue_when_greyed += v != 0 && GreyColour(v) > 31;
  if (blue_when_greyed)
    problems.push_back(std::string(kLifeIconFile) + ": " + std::to_string(blue_when_greyed) +
                       " pixels of colours 1-8, which a spent life turns into colour 32 (blue)");
  return problems;
}

}  // namespace ravonik::art
