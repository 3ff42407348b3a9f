// Where the 640x480 picture sits in a window or a page, and how points of that area and the
// screen's pixels map onto each other.
#pragma once

namespace ravonik {

// The picture's place in the drawable area, in that area's own units (window pixels, CSS
// pixels). Whole numbers in a window; the page's layout may give fractions.
struct PictureRect {
  double x = 0, y = 0, w = 0, h = 0;
  bool operator==(const PictureRect&) const = default;
};

// A point of the drawable area.
struct SurfacePoint {
  double x = 0, y = 0;
};

// A pixel of the 640x480 screen: column, row.
struct ScreenPixel {
  int x = 0, y = 0;
  bool operator==(const ScreenPixel&) const = default;
};

// The largest whole-number multiple of 640x480 that fits an area, at least 1.
int WholeScaleFor(int width, int height);

// The picture centred in a drawable area of this size: the largest whole-number multiple of
// 640x480 that fits, or, in an area smaller than 640x480, the largest 4:3 rectangle that fits.
PictureRect FitPicture(int width, int height);

// The screen pixel under a point of the drawable area; points beyond the picture (over the black
// bars or outside the window) stand at the picture's nearest edge.
ScreenPixel PointToPixel(SurfacePoint p, const PictureRect& picture);

// The middle of a screen pixel in the drawable area; a pixel beyond the screen stands at its
// nearest edge. PointToPixel maps it back to `at`.
SurfacePoint PixelToPoint(ScreenPixel at, const PictureRect& picture);

}  // namespace ravonik
