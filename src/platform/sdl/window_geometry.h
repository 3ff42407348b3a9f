// Where the 640x480 picture sits in the window, and how window points and the mouse driver's
// positions map onto each other.
#pragma once

#include <cstdint>

namespace ravonik {

// The mouse driver's vertical range after its reset: rows 0..479 are reported as row * 200 / 480.
inline constexpr int kDriverRows = 200;

// The picture's place in the window's drawable area, in drawable pixels.
struct PictureRect {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const PictureRect&) const = default;
};

// A position as the mouse driver reports it: column 0..639, Y 0..199.
struct DriverPoint {
  std::uint16_t x = 0, y = 0;
  bool operator==(const DriverPoint&) const = default;
};

// A point of the drawable area.
struct SurfacePoint {
  double x = 0, y = 0;
};

// The largest whole-number multiple of 640x480 that fits an area, at least 1.
int WholeScaleFor(int width, int height);

// The picture centred in a drawable area of this size: the largest whole-number multiple of
// 640x480 that fits, or, in an area smaller than 640x480, the largest 4:3 rectangle that fits.
PictureRect FitPicture(int width, int height);

// The driver's position for a point of the drawable area; points beyond the picture (over the
// black bars or outside the window) stand at the picture's nearest edge.
DriverPoint PointToDriver(SurfacePoint p, const PictureRect& picture);

// The middle of the screen pixel the driver's position names, in the drawable area; a position
// beyond the driver's range stands at its nearest edge. PointToDriver maps it back to `at`.
SurfacePoint DriverToPoint(DriverPoint at, const PictureRect& picture);

}  // namespace ravonik
