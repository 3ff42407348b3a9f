// Screenshots of the game's screen: an indexed PNG in the default palette, or the raw indices.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "recordings/script.h"

namespace ravonik::replay {

class ShotError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Why a shot's name may not be written inside the screenshot folder (an absolute path, or a '..'
// component that climbs out of it); nothing when it may.
std::optional<std::string> ShotNameRefusal(const std::string& name);

// Writes the 640x480 palette indices, row by row from the top, in the format the name's ending
// chooses, as `name` inside the folder `dir`: the name is resolved beneath the folder, so neither
// '..' nor a link inside the folder leads out of it. Throws ShotError when the file cannot be
// written there.
void WriteScreenshot(const std::string& dir, const std::string& name, const std::uint8_t* pixels);

// The PNG of a screen in memory (8-bit indexed, the 256 colours of the default palette).
std::vector<std::uint8_t> EncodeScreenPng(const std::uint8_t* pixels);

}  // namespace ravonik::replay
