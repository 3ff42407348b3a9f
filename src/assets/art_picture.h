// A 46x46 sprite picture of palette indices, addressed [row][column] from 1.
#pragma once

#include <cstdint>

namespace ravonik {

constexpr int kArtSize = 46;
constexpr int kArtPixels = kArtSize * kArtSize;

struct ArtPicture {
  // Row and column 0 are never used, so the indices run 1..46 as the pictures are drawn.
  std::uint8_t at[kArtSize + 1][kArtSize + 1] = {};

  std::uint8_t* operator[](int row) { return at[row]; }
  const std::uint8_t* operator[](int row) const { return at[row]; }
};

}  // namespace ravonik
