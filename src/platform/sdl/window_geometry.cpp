// The picture's placement in the window and the mouse driver's coordinate mapping.
#include "platform/sdl/window_geometry.h"

#include <algorithm>
#include <cmath>

#include "platform/display.h"

namespace ravonik {

int WholeScaleFor(int width, int height) {
  return std::max(1, std::min(width / kScreenWidth, height / kScreenHeight));
}

// Below scale 1 the tighter side is filled and the other follows the screen's proportions. Both
// extents stay at least 1, even for an empty area, because Cell divides by them.
PictureRect FitPicture(int width, int height) {
  int w = 0, h = 0;
  const int scale = std::min(width / kScreenWidth, height / kScreenHeight);
  if (scale >= 1) {
    w = kScreenWidth * scale;
    h = kScreenHeight * scale;
  } else if (width * kScreenHeight <= height * kScreenWidth) {
    w = std::max(width, 1);
    h = std::max(w * kScreenHeight / kScreenWidth, 1);
  } else {
    h = std::max(height, 1);
    w = std::max(h * kScreenWidth / kScreenHeight, 1);
  }
  return {(width - w) / 2, (height - h) / 2, w, h};
}

namespace {

// Maps a position to one of `cells` equal parts of the extent: 25 with origin 10, extent 30 and 10
// cells gives 5. Positions outside the picture land on the nearest edge cell.
int Cell(double at, int origin, int extent, int cells) {
  const int cell = static_cast<int>(std::floor((at - origin) * cells / extent));
  return std::clamp(cell, 0, cells - 1);
}

}  // namespace

DriverPoint PointToDriver(SurfacePoint p, const PictureRect& picture) {
  const int column = Cell(p.x, picture.x, picture.w, kScreenWidth);
  const int row = Cell(p.y, picture.y, picture.h, kScreenHeight);
  return {static_cast<std::uint16_t>(column), static_cast<std::uint16_t>(row * kDriverRows / kScreenHeight)};
}

// Rounding the row up makes PointToDriver return the same y; with 200 driver rows over 350 screen
// rows, y 1 needs row 2, as row 1 maps back to 0.
SurfacePoint DriverToPoint(DriverPoint at, const PictureRect& picture) {
  const int column = std::min<int>(at.x, kScreenWidth - 1);
  const int y = std::min<int>(at.y, kDriverRows - 1);
  // The first screen row that the driver reports as y.
  const int row = (y * kScreenHeight + kDriverRows - 1) / kDriverRows;
  // The added half aims at the pixel's middle, away from the edges where rounding could pick a
  // neighbour.
  return {picture.x + (column + 0.5) * picture.w / kScreenWidth,
          picture.y + (row + 0.5) * picture.h / kScreenHeight};
}

}  // namespace ravonik
