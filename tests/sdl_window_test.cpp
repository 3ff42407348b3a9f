// The window backend's parts that need no display: the palette conversion of the changed parts of
// the screen, and when a show may happen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/palette.h"
#include "platform/present_convert.h"
#include "platform/sdl/show_schedule.h"

namespace ravonik {
namespace {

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
