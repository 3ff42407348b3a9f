// The standard VGA default 256-colour palette that the display shows its indices in.
#pragma once

#include <array>
#include <cstdint>

namespace ravonik {

struct Rgb {
  std::uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};

// The palette as the video BIOS loads it, in 6-bit DAC values (0..63).
const std::array<Rgb, 256>& DefaultPalette6();

// The same palette widened to 8 bits per channel with (c * 255 + 31) / 63.
const std::array<Rgb, 256>& DefaultPalette();

// Packs an 8-bit colour as 0x00RRGGBB.
constexpr std::uint32_t PackXrgb(Rgb c) {
  return (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b;
}

// The palette as 0x00RRGGBB words, ready for a 32-bit frame buffer.
const std::array<std::uint32_t, 256>& DefaultPaletteXrgb();

// The index of the palette entry nearest to an 8-bit colour (squared distance, lowest index on ties),
// among the entries from `first` on (a picture whose colour 0 means "transparent" starts at 1).
std::uint8_t NearestPaletteIndex(Rgb c, int first = 0);

}  // namespace ravonik
