// Builds the VGA default palette from the BIOS's construction rules rather than a pasted table.
#include "platform/palette.h"

namespace ravonik {
namespace {

// Builds 256 colours with 6-bit channels, then derives an 8-bit table from them and a packed table
// from that. Each table is made on the first call that needs it and kept for the rest of the
// program, so the returned references stay valid. The nearest-colour search compares against the
// 8-bit table, so its input must use that scale.
std::array<Rgb, 256> BuildPalette6() {
  std::array<Rgb, 256> p{};
  const Rgb ega[16] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
                       {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                       {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
  for (int i = 0; i < 16; ++i) p[i] = ega[i];
  const std::uint8_t greys[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
  for (int i = 0; i < 16; ++i) p[16 + i] = {greys[i], greys[i], greys[i]};
  // Three brightness blocks, each in three saturations; every run walks the colour wheel in 24 steps.
  const std::uint8_t runs[9][5] = {{0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
                                   {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
                                   {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16}};
  for (int k = 0; k < 9; ++k) {
    const std::uint8_t* v = runs[k];
    const std::uint8_t lo = v[0], hi = v[4];
    // Runs sit back to back after the 32 fixed entries: k = 0 starts at 32, and k = 8 starts at
    // 224 and ends at 247.
    Rgb* run = &p[32 + 24 * k];
    // Each group of four moves one channel while the others stay at lo or hi. It stops one step
    // short of the end value, which the next group supplies, so no colour repeats at a turn: in
    // the first run red goes 0, 16, 31, 47, and entry 4 then has 63.
    for (int i = 0; i < 4; ++i) {
      run[i] = {v[i], lo, hi};
      run[4 + i] = {hi, lo, v[4 - i]};
      run[8 + i] = {hi, v[i], lo};
      run[12 + i] = {v[4 - i], hi, lo};
      run[16 + i] = {lo, hi, v[i]};
      run[20 + i] = {lo, v[4 - i], hi};
    }
  }
  // 248..255 stay black.
  return p;
}

std::uint8_t Widen(std::uint8_t c) {
  // Adding 31, about half the divisor, rounds to the nearest value: 16 gives 4111 / 63 = 65, where
  // plain division would give 64. The ends stay exact, 0 to 0 and 63 to 255.
  return static_cast<std::uint8_t>((c * 255 + 31) / 63);
}

}  // namespace

const std::array<Rgb, 256>& DefaultPalette6() {
  static const std::array<Rgb, 256> p = BuildPalette6();
  return p;
}

const std::array<Rgb, 256>& DefaultPalette() {
  static const std::array<Rgb, 256> p = [] {
    std::array<Rgb, 256> out{};
    const auto& six = DefaultPalette6();
    for (int i = 0; i < 256; ++i) out[i] = {Widen(six[i].r), Widen(six[i].g), Widen(six[i].b)};
    return out;
  }();
  return p;
}

const std::array<std::uint32_t, 256>& DefaultPaletteXrgb() {
  static const std::array<std::uint32_t, 256> p = [] {
    std::array<std::uint32_t, 256> out{};
    for (int i = 0; i < 256; ++i) out[i] = PackXrgb(DefaultPalette()[i]);
    return out;
  }();
  return p;
}

// Compares squared distances, which order the same as real ones. `first` must lie in 0..255;
// entries below it are never chosen.
std::uint8_t NearestPaletteIndex(Rgb c, int first) {
  const auto& pal = DefaultPalette();
  int best = first;
  long best_d = -1;
  for (int i = first; i < 256; ++i) {
    const long dr = long{c.r} - pal[i].r, dg = long{c.g} - pal[i].g, db = long{c.b} - pal[i].b;
    const long d = dr * dr + dg * dg + db * db;
    // A negative best_d means nothing has been compared yet. The strict comparison keeps the
    // lowest index on a tie: black is at 0 and 16, so it gives 0 from first = 0 and 16 from first
    // = 16.
    if (best_d < 0 || d < best_d) {
      best_d = d;
      best = i;
    }
  }
  return static_cast<std::uint8_t>(best);
}

}  // namespace ravonik
