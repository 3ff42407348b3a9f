// Screenshots of the game's screen: an indexed PNG in the default palette, or the raw indices.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "recordings/script.h"

namespace ravonik::replay {

class ShotError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Writes the 640x480 palette indices, row by row from the top, in the format the name's ending
// chooses. Throws ShotError when the file cannot be written.
void WriteScreenshot(const std::string& path, const std::uint8_t* pixels);

// The PNG of a screen in memory (8-bit indexed, the 256 colours of the default palette).
std::vector<std::uint8_t> EncodeScreenPng(const std::uint8_t* pixels);

}  // namespace ravonik::replay
