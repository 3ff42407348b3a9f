// Scan conversion of the canvas's shapes and its ordered dither.
#include "canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace ravonik::art {

// Draws shapes straight into the image in palette indices, cutting them to the canvas so that
// coordinates may lie outside it. The fills clamp their loop bounds, while Line leaves the test to
// Set at each pixel. Polygons and ellipses judge a pixel by its centre, at + 0.5. Dither and Ramp
// draw nothing: they return the colour for a pixel the caller then sets.
void Canvas::FillRect(int x1, int y1, int x2, int y2, std::uint8_t colour) {
  for (int y = std::max(0, y1); y <= std::min(height() - 1, y2); ++y)
    for (int x = std::max(0, x1); x <= std::min(width() - 1, x2); ++x) image_.at(x, y) = colour;
}

// Bresenham's line, both ends included; dy is kept negative so one error term serves both axes.
// From (0,0) to (3,1) it sets (0,0), (1,0), (2,1), (3,1).
void Canvas::Line(int x1, int y1, int x2, int y2, std::uint8_t colour) {
  const int dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1);
  const int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
  int err = dx + dy;
  while (true) {
    Set(x1, y1, colour);
    if (x1 == x2 && y1 == y2) break;
    // Taken once, so both tests see the same error and a step can be diagonal.
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x1 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y1 += sy;
    }
  }
}

void Canvas::FillPolygon(const std::vector<Point>& points, std::uint8_t colour) {
  if (points.size() < 3) return;
  double top = points[0].y, bottom = points[0].y;
  for (const Point& p : points) {
    top = std::min(top, p.y);
    bottom = std::max(bottom, p.y);
  }
  std::vector<double> crossings;
  for (int y = std::max(0, int(std::floor(top))); y <= std::min(height() - 1, int(std::ceil(bottom))); ++y) {
    const double cy = y + 0.5;
    crossings.clear();
    for (std::size_t i = 0; i < points.size(); ++i) {
      const Point a = points[i], b = points[(i + 1) % points.size()];
      // A corner exactly on the scan line counts to one side only, which keeps the crossings in
      // pairs; a level edge never passes, so the division is never by zero.
      if ((a.y <= cy) != (b.y <= cy)) crossings.push_back(a.x + (cy - a.y) * (b.x - a.x) / (b.y - a.y));
    }
    std::sort(crossings.begin(), crossings.end());
    for (std::size_t i = 0; i + 1 < crossings.size(); i += 2) {
      // Crossings at 2.0 and 5.0 give pixels 2 to 4, with centres 2.5 to 4.5.
      const int x1 = int(std::ceil(crossings[i] - 0.5)), x2 = int(std::floor(crossings[i + 1] - 0.5));
      for (int x = std::max(0, x1); x <= std::min(width() - 1, x2); ++x) image_.at(x, y) = colour;
    }
  }
}

void Canvas::FillEllipse(double cx, double cy, double rx, double ry, std::uint8_t colour) {
  for (int y = std::max(0, int(cy - ry) - 1); y <= std::min(height() - 1, int(cy + ry) + 1); ++y)
    for (int x = std::max(0, int(cx - rx) - 1); x <= std::min(width() - 1, int(cx + rx) + 1); ++x) {
      const double nx = (x + 0.5 - cx) / rx, ny = (y + 0.5 - cy) / ry;
      if (nx * nx + ny * ny <= 1.0) image_.at(x, y) = colour;
    }
}

std::uint8_t Canvas::Dither(int x, int y, double t, std::uint8_t a, std::uint8_t b) {
  static const int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  // Thresholds run from 1/32 to 31/32, so t = 0 always gives `a` and t = 1 always `b`.
  const double threshold = (bayer[y & 3][x & 3] + 0.5) / 16.0;
  return t > threshold ? b : a;
}

std::uint8_t Canvas::Ramp(int x, int y, double t, const std::vector<std::uint8_t>& ramp) {
  if (ramp.size() == 1) return ramp[0];
  const double pos = std::clamp(t, 0.0, 1.0) * double(ramp.size() - 1);
  // Keeps i + 1 in the ramp: with three colours, t = 1 gives i = 1 and a blend of 1, the last
  // colour.
  const std::size_t i = std::min(ramp.size() - 2, std::size_t(pos));
  return Dither(x, y, pos - double(i), ramp[i], ramp[i + 1]);
}

}  // namespace ravonik::art
