// The display's 8x8 bitmap font.
#pragma once

#include <array>
#include <cstdint>

namespace ravonik {

// The eight rows of a character's glyph, top row first; bit 7 of a row is its leftmost pixel.
// Characters outside the printable ASCII range 32..126 have an empty glyph.
std::array<std::uint8_t, 8> FontGlyph(unsigned char c);

}  // namespace ravonik
