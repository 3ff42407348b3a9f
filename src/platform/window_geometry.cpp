// The picture's placement and the mapping between drawable points and screen pixels.
#include "platform/window_geometry.h"

#include <algorithm>
#include <cmath>

#include "platform/display.h"

namespace ravonik {

// FitPicture turns an area's size into a rectangle, and PointToPixel and PixelToPoint convert
// through the rectangle they are handed. Nothing is stored, so both directions need the same
// rectangle to agree.
int WholeScaleFor(int width, int height) {
  return std::max(1, std::min(width / kScreenWidth, height / kScreenHeight));
}

PictureRect FitPicture(int width, int height) {
  int w = 0, h = 0;
  const int scale = std::min(width / kScreenWidth, height / kScreenHeight);
  if (scale >= 1) {
    w = kScreenWidth * scale;
    h = kScreenHeight * scale;
  } else if (width * kScreenHeight <= height * kScreenWidth) {
    // Width is the tighter side: 500x400 gives scale 0 and 240000 <= 256000, so w is 500, h 375
    // and the top margin 12. The minimum of 1 keeps an empty area's extents above zero.
    w = std::max(width, 1);
    h = std::max(w * kScreenHeight / kScreenWidth, 1);
  } else {
    h = std::max(height, 1);
    w = std::max(h * kScreenWidth / kScreenHeight, 1);
  }
  return {static_cast<double>((width - w) / 2), static_cast<double>((height - h) / 2), static_cast<double>(w),
          static_cast<double>(h)};
}

namespace {

int Cell(double at, double origin, double extent, int cells) {
  if (!(extent > 0)) return 0;
  const int cell = static_cast<int>(std::floor((at - origin) * cells / extent));
  // The far edge needs this: with 640 cells over 1280, point 1280 gives cell 640, held to 639.
  return std::clamp(cell, 0, cells - 1);
}

}  // namespace

ScreenPixel PointToPixel(SurfacePoint p, const PictureRect& picture) {
  return {Cell(p.x, picture.x, picture.w, kScreenWidth), Cell(p.y, picture.y, picture.h, kScreenHeight)};
}

SurfacePoint PixelToPoint(ScreenPixel at, const PictureRect& picture) {
  const int column = std::clamp(at.x, 0, kScreenWidth - 1);
  const int row = std::clamp(at.y, 0, kScreenHeight - 1);
  // The half keeps the point off a cell border, where rounding could tip Cell's floor into the
  // neighbour.
  return {picture.x + (column + 0.5) * picture.w / kScreenWidth,
          picture.y + (row + 0.5) * picture.h / kScreenHeight};
}

}  // namespace ravonik
