// The window backend's parts that need no display: the picture's place in the window, the
// mapping between window points and the mouse driver's positions, the driver's state, and the
// palette conversion of the changed parts of the screen, and when a show may happen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/palette.h"
#include "platform/present_convert.h"
#include "platform/sdl/driver_mouse.h"
#include "platform/sdl/show_schedule.h"
#include "platform/sdl/window_geometry.h"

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

// Every column and row of the picture at several scales: X is the column, Y the row * 200 / 480.
TEST(WindowGeometry, PointsMapToColumnsAndScaledRows) {
  for (const PictureRect& picture : {PictureRect{0, 0, 640, 480}, PictureRect{320, 60, 1280, 960},
                                     PictureRect{0, 120, 320, 240}, PictureRect{7, 3, 1920, 1440}}) {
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
}

// A position the game sets is where the pointer is put; reading the pointer there gives back
// exactly that position, for every position of the driver's range.
TEST(WindowGeometry, DriverPositionsRoundTrip) {
  for (const PictureRect& picture :
       {PictureRect{0, 0, 640, 480}, PictureRect{320, 60, 1280, 960}, PictureRect{0, 120, 320, 240}}) {
    for (std::uint16_t x = 0; x < 640; ++x) {
      for (std::uint16_t y = 0; y < 200; ++y) {
        const DriverPoint back = PointToDriver(DriverToPoint({x, y}, picture), picture);
        ASSERT_EQ(back, (DriverPoint{x, y})) << picture.w << ": " << x << "," << y;
      }
    }
  }
  // Beyond the range: the nearest edge.
  EXPECT_EQ(PointToDriver(DriverToPoint({700, 300}, {0, 0, 640, 480}), {0, 0, 640, 480}),
            (DriverPoint{639, 199}));
}

MouseRegisters Read(DriverMouse& mouse) {
  MouseRegisters regs;
  regs.ax = kMouseRead;
  mouse.Read(regs);
  return regs;
}

TEST(DriverMouse, ReadsHeldButtonsAndPosition) {
  DriverMouse mouse;
  MouseRegisters regs = Read(mouse);
  EXPECT_EQ(regs.bx, 0);
  EXPECT_EQ(regs.cx, 0);
  EXPECT_EQ(regs.dx, 0);
  mouse.Moved({100, 50});
  mouse.Button(kDriverLeft, true);
  mouse.Button(kDriverMiddle, true);
  EXPECT_TRUE(mouse.ChangedSinceRead());
  regs = Read(mouse);
  EXPECT_FALSE(mouse.ChangedSinceRead());
  EXPECT_EQ(regs.bx, kDriverLeft | kDriverMiddle);
  EXPECT_EQ(regs.cx, 100);
  EXPECT_EQ(regs.dx, 50);
  // Held buttons are reported again at every read.
  EXPECT_EQ(Read(mouse).bx, kDriverLeft | kDriverMiddle);
  mouse.Button(kDriverLeft, false);
  mouse.Button(kDriverRight, true);
  EXPECT_EQ(Read(mouse).bx, kDriverRight | kDriverMiddle);
  // A press and release between two reads is not seen.
  mouse.Button(kDriverLeft, true);
  mouse.Button(kDriverLeft, false);
  EXPECT_EQ(Read(mouse).bx, kDriverRight | kDriverMiddle);
}

TEST(DriverMouse, SetPositionHoldsUntilThePointerMovesElsewhere) {
  DriverMouse mouse;
  mouse.Moved({10, 20});
  mouse.SetPosition(320, 168);
  for (int i = 0; i < 3; ++i) {
    const MouseRegisters regs = Read(mouse);
    EXPECT_EQ(regs.cx, 320);
    EXPECT_EQ(regs.dx, 168);
  }
  // The pointer arriving where it was put, by the warp or by a motion to that very spot, keeps it.
  mouse.Warped({320, 168});
  mouse.Moved({320, 168});
  EXPECT_EQ(Read(mouse).cx, 320);
  // Motion elsewhere continues from the pointer.
  mouse.Moved({321, 168});
  MouseRegisters regs = Read(mouse);
  EXPECT_EQ(regs.cx, 321);
  EXPECT_EQ(regs.dx, 168);
  // A position outside the driver's range is reported exactly, and a reset forgets it.
  mouse.SetPosition(1000, 500);
  regs = Read(mouse);
  EXPECT_EQ(regs.cx, 1000);
  EXPECT_EQ(regs.dx, 500);
  regs.ax = kMouseReset;
  mouse.Reset(regs);
  EXPECT_EQ(regs.ax, 0xFFFF);
  EXPECT_EQ(regs.bx, 3);
  regs = Read(mouse);
  EXPECT_EQ(regs.cx, 321);
}

TEST(DriverMouse, CloseButtonReadsAsTheRightButtonAlone) {
  DriverMouse mouse;
  mouse.Button(kDriverLeft, true);
  Read(mouse);
  mouse.CloseRequested();
  EXPECT_TRUE(mouse.ChangedSinceRead());
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Read(mouse).bx, kDriverRight);
}

TEST(PresentConvert, ConvertsOnlyTheChangedRectangles) {
  std::vector<std::uint8_t> indices(640 * 480);
  for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<std::uint8_t>(i * 7 + i / 640);
  const std::uint32_t kUntouched = 0xDEADBEEF;
  std::vector<std::uint32_t> xrgb(640 * 480, kUntouched);
  const auto& palette = DefaultPaletteXrgb();
  const std::vector<DirtyRect> rects = {
      {10, 20, 13, 21}, {600, 470, 700, 500}, {-5, -5, 0, 0}, {50, 50, 40, 60}};
  const std::optional<DirtyRect> all = ConvertRects(indices.data(), xrgb.data(), rects, palette);
  ASSERT_TRUE(all.has_value());
  EXPECT_EQ(all->x1, 0);
  EXPECT_EQ(all->y1, 0);
  EXPECT_EQ(all->x2, 639);
  EXPECT_EQ(all->y2, 479);
  int converted = 0;
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      const bool inside =
          (x >= 10 && x <= 13 && y >= 20 && y <= 21) || (x >= 600 && y >= 470) || (x == 0 && y == 0);
      const std::uint32_t v = xrgb[y * 640 + x];
      if (inside) {
        ASSERT_EQ(v, palette[indices[y * 640 + x]]) << x << "," << y;
        ++converted;
      } else {
        ASSERT_EQ(v, kUntouched) << x << "," << y;
      }
    }
  }
  EXPECT_EQ(converted, 8 + 40 * 10 + 1);
  EXPECT_FALSE(ConvertRects(indices.data(), xrgb.data(), {}, palette).has_value());
  const std::vector<DirtyRect> off_screen = {{640, 0, 700, 10}, {0, 480, 5, 490}};
  EXPECT_FALSE(ConvertRects(indices.data(), xrgb.data(), off_screen, palette).has_value());
}

TEST(ShowSchedule, ShowsOncePerRefreshWhenTheShowFitsBeforeTheDeadline) {
  constexpr std::uint64_t kRefresh = 16'000;
  struct Case {
    std::uint64_t took;      // the previous show, started at 100'000
    std::uint64_t now;       // when the caller asks
    std::uint64_t deadline;  // the caller's
    std::uint64_t next;
  };
  const Case cases[] = {
      {100, 101'000, kNoDeadline, 116'000},  // no deadline: a refresh after the last show
      {100, 130'000, kNoDeadline, 130'000},  // overdue: at once
      {100, 101'000, 116'100, 116'000},      // just fits
      {100, 101'000, 116'099, 148'000},      // just misses: held over, at most three refreshes
      {4'000, 110'000, 119'000, 148'000},    // a slow show that would make a frame late
      {4'000, 110'000, 120'000, 116'000},    // ... or that still fits
      {4'000, 118'000, 121'000, 148'000},    // due, but too late in this wait to fit
      {4'000, 118'000, 122'000, 118'000},    // due, and it still fits
      {4'000, 110'000, 112'000, 148'000},    // a deadline before the refresh is due
      {4'000, 150'000, 151'000, 150'000},    // held over three refreshes: shown whatever it costs
      {40'000, 101'000, 200'000, 116'000},   // a long wait has room for anything
  };
  for (const Case& c : cases) {
    ShowSchedule shows;
    shows.SetRefreshPeriod(kRefresh);
    EXPECT_TRUE(shows.Due(c.now, c.deadline));  // the first show comes at once
    shows.Shown(100'000, 100'000 + c.took);
    EXPECT_EQ(shows.NextShow(c.now, c.deadline), c.next) << c.took << " " << c.now << " " << c.deadline;
    EXPECT_EQ(shows.Due(c.now, c.deadline), c.next == c.now);
  }
}

TEST(ShowSchedule, ExpectedCostFollowsTheSlowestRecentShowAndForgetsItSlowly) {
  ShowSchedule shows;
  shows.Shown(0, 8'000);
  EXPECT_EQ(shows.cost(), 8'000u);
  shows.Shown(20'000, 20'100);
  EXPECT_EQ(shows.cost(), 7'000u);
  shows.Shown(40'000, 49'000);
  EXPECT_EQ(shows.cost(), 9'000u);
  for (int i = 0; i < 40; ++i) shows.Shown(60'000 + i * 20'000, 60'100 + i * 20'000);
  EXPECT_EQ(shows.cost(), 100u);
}

// A paced loop of 10 ms frames whose shows take 4 ms each, run on a simulated clock the way the
// window backend's waits use the schedule: no frame ends late, and the window is still shown
// several times per refresh-limited stretch.
TEST(ShowSchedule, SlowShowsNeverMakeAPacedFrameLate) {
  constexpr std::uint64_t kFrame = 10'000, kShowTakes = 4'000, kWork = 300;
  ShowSchedule shows;
  shows.SetRefreshPeriod(16'667);
  std::uint64_t now = 0, last_show = 0;
  int shown = 0;
  std::uint64_t longest_gap = 0;
  for (std::uint64_t deadline = kFrame; deadline <= 2'000'000; deadline += kFrame) {
    now += kWork;  // the frame's drawing
    while (now < deadline) {
      if (shows.Due(now, deadline)) {
        if (shown > 0) longest_gap = std::max(longest_gap, now - last_show);
        shows.Shown(now, now + kShowTakes);
        last_show = now;
        now += kShowTakes;
        ++shown;
        continue;
      }
      now = std::min(deadline, shows.NextShow(now, deadline));
    }
    ASSERT_EQ(now, deadline) << "frame ending at " << deadline << " was late";
  }
  EXPECT_LE(longest_gap, 2 * kFrame + kWork);
  EXPECT_GE(shown, 2'000'000 / (2 * kFrame) - 1);
}

}  // namespace
}  // namespace ravonik
