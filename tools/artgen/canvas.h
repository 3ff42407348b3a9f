// A small drawing surface in palette indices for the title picture: shapes, gradients and dithering.
#pragma once

#include <cstdint>
#include <vector>

#include "art_files.h"

namespace ravonik::art {

struct Point {
  double x, y;
};

class Canvas {
 public:
  Canvas(int width, int height, std::uint8_t fill = 0) : image_(width, height, fill) {}

  int width() const { return image_.width; }
  int height() const { return image_.height; }
  const IndexedImage& image() const { return image_; }

  std::uint8_t Get(int x, int y) const { return Inside(x, y) ? image_.at(x, y) : 0; }
  void Set(int x, int y, std::uint8_t colour) {
    if (Inside(x, y)) image_.at(x, y) = colour;
  }
  // Inclusive corners, clipped to the canvas.
  void FillRect(int x1, int y1, int x2, int y2, std::uint8_t colour);
  void Line(int x1, int y1, int x2, int y2, std::uint8_t colour);
  // Fills the pixels whose centres lie inside the polygon (even-odd rule).
  void FillPolygon(const std::vector<Point>& points, std::uint8_t colour);
  void FillEllipse(double cx, double cy, double rx, double ry, std::uint8_t colour);

  // The colour between two for a blend t in 0..1 at a pixel, by an ordered 4x4 dither: t of the
  // pixels take `b`. Gradients made with it have no banding steps wider than the dither cell.
  static std::uint8_t Dither(int x, int y, double t, std::uint8_t a, std::uint8_t b);
  // A colour picked from a ramp of palette indices for t in 0..1, dithering between neighbours.
  static std::uint8_t Ramp(int x, int y, double t, const std::vector<std::uint8_t>& ramp);

 private:
  bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < image_.width && y < image_.height; }
  IndexedImage image_;
};

}  // namespace ravonik::art
