// The picture's place in a window or a page, and the mapping between its points and the screen's
// pixels, which the mouse driver turns into its own positions.
#include "platform/window_geometry.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/driver_mouse.h"

namespace ravonik {
namespace {

TEST(WindowGeometry, WholeScaleForTheDesktop) {
  struct Case {
    int w, h, scale;
  };
  const Case cases[] = {{640, 480, 1},   {1279, 960, 1},  {1280, 959, 1},  {1280, 960, 2}, {1920, 1032, 2},
                        {2560, 1400, 2}, {2560, 1440, 3}, {3840, 2112, 4}, {800, 300, 1},  {0, 0, 1}};
  for (const Case& c : cases) EXPECT_EQ(WholeScaleFor(c.w, c.h), c.scale) << c.w << "x" << c.h;
}

TEST(WindowGeometry, PictureCentredAtAWholeScaleOrShrunkToFit) {
  struct Case {
    int w, h;
    PictureRect picture;
  };
  const Case cases[] = {
      {640, 480, {0, 0, 640, 480}},
      {1280, 960, {0, 0, 1280, 960}},
      {1920, 1080, {320, 60, 1280, 960}},
      {700, 500, {30, 10, 640, 480}},
      {1919, 1439, {319, 239, 1280, 960}},
      {320, 480, {0, 120, 320, 240}},  // narrower than the screen: 4:3, full width
      {800, 300, {200, 0, 400, 300}},  // lower than the screen: 4:3, full height
  };
  for (const Case& c : cases) EXPECT_EQ(FitPicture(c.w, c.h), c.picture) << c.w << "x" << c.h;
}

// The driver's position of a point of the drawable area, as a window or the page reads it.
DriverPoint PointToDriver(SurfacePoint p, const PictureRect& picture) {
  return PixelToDriver(PointToPixel(p, picture));
}

// Every column and row of the picture at several scales, whole and fractional (a page's CSS
// layout): X is the column, Y the row * 200 / 480.
TEST(WindowGeometry, PointsMapToColumnsAndScaledRows) {
  for (const PictureRect& picture :
       {PictureRect{0, 0, 640, 480}, PictureRect{320, 60, 1280, 960}, PictureRect{0, 120, 320, 240},
        PictureRect{7, 3, 1920, 1440}, PictureRect{0, 0, 639.5, 479.6}}) {
    const double sx = picture.w / 640.0, sy = picture.h / 480.0;
    for (int column = 0; column < 640; ++column) {
      for (double within : {0.01, 0.99}) {
        const DriverPoint at = PointToDriver({picture.x + (column + within) * sx, picture.y + 0.5}, picture);
        ASSERT_EQ(at.x, column) << picture.w;
      }
    }
    for (int row = 0; row < 480; ++row) {
      for (double within : {0.01, 0.99}) {
        const DriverPoint at = PointToDriver({picture.x + 0.5, picture.y + (row + within) * sy}, picture);
        ASSERT_EQ(at.y, row * 200 / 480) << picture.w << " row " << row;
      }
    }
  }
}

TEST(WindowGeometry, PointsBeyondThePictureStandAtItsEdge) {
  const PictureRect picture{320, 60, 1280, 960};
  struct Case {
    SurfacePoint p;
    DriverPoint at;
  };
  const Case cases[] = {
      {{0, 0}, {0, 0}},
      {{319.9, 59.9}, {0, 0}},
      {{1600, 1020}, {639, 199}},
      {{1919, 1079}, {639, 199}},
      {{-500, 500}, {0, 91}},
      {{5000, -5000}, {639, 0}},
      {{960, 1019.9}, {320, 199}},
  };
  for (const Case& c : cases) {
    const DriverPoint at = PointToDriver(c.p, picture);
    EXPECT_EQ(at, c.at) << c.p.x << "," << c.p.y << " -> " << at.x << "," << at.y;
  }
  // An area with no size yet (a page still laying out) gives the first pixel.
  EXPECT_EQ(PointToPixel({10, 10}, {0, 0, 0, 0}), (ScreenPixel{0, 0}));
}

// A position the game sets is where the pointer is put; reading the pointer there gives back
// exactly that position, for every position of the driver's range.
TEST(WindowGeometry, DriverPositionsRoundTrip) {
  for (const PictureRect& picture :
       {PictureRect{0, 0, 640, 480}, PictureRect{320, 60, 1280, 960}, PictureRect{0, 120, 320, 240}}) {
    for (std::uint16_t x = 0; x < 640; ++x) {
      for (std::uint16_t y = 0; y < 200; ++y) {
        const DriverPoint back = PointToDriver(PixelToPoint(DriverToPixel({x, y}), picture), picture);
        ASSERT_EQ(back, (DriverPoint{x, y})) << picture.w << ": " << x << "," << y;
      }
    }
  }
  // Beyond the range: the nearest edge.
  EXPECT_EQ(PointToDriver(PixelToPoint(DriverToPixel({700, 300}), {0, 0, 640, 480}), {0, 0, 640, 480}),
            (DriverPoint{639, 199}));
}

}  // namespace
}  // namespace ravonik
