// A 46x46 sprite picture of palette indices, addressed [row][column] from 1.
#pragma once

#include <cstdint>

namespace ravonik {

constexpr int kArtSize = 46;
constexpr int kArtPixels = kArtSize * kArtSize;

// A rectangle of a sprite, its columns and rows counted from 1 as the pictures are drawn.
struct SpriteWindow {
  int left, top, right, bottom;

  constexpr int width() const { return right - left + 1; }
  constexpr int height() const { return bottom - top + 1; }
  constexpr bool Contains(int column, int row) const {
    return column >= left && column <= right && row >= top && row <= bottom;
  }
};

// The part of a sprite the race shows, 35x44 pixels: the images of the cars, the bonus and the
// obstacle are captured from it, and the crash frames are drawn through it.
inline constexpr SpriteWindow kSpriteWindow{6, 2, 40, 45};

struct ArtPicture {
  // Row and column 0 are never used, so the indices run 1..46 as the pictures are drawn.
  std::uint8_t at[kArtSize + 1][kArtSize + 1] = {};

  std::uint8_t* operator[](int row) { return at[row]; }
  const std::uint8_t* operator[](int row) const { return at[row]; }
};

}  // namespace ravonik
