// The window backend's parts that need no display: the palette conversion of the changed parts of
// the screen, when a show may happen, the scaled conversion into the window's own pixels and
// when it is used, and the full-screen keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "platform/palette.h"
#include "platform/present_convert.h"
#include "platform/sdl/show_schedule.h"
#include "platform/sdl/window_keys.h"
#include "platform/sdl/window_surface.h"
#include "platform/window_geometry.h"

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

TEST(ShowSchedule, AMovedPointerIsAnsweredAtOnceWhenTheShowFitsAndOnlyByTheNextShow) {
  constexpr std::uint64_t kRefresh = 16'000;
  struct Case {
    std::uint64_t took;      // the previous show, started at 100'000
    std::uint64_t now;       // when the caller asks, after a read found the pointer moved
    std::uint64_t deadline;  // the caller's
    std::uint64_t next;
  };
  const Case cases[] = {
      {100, 101'000, kNoDeadline, 101'000},  // right after a show: at once all the same
      {100, 101'000, 101'100, 101'000},      // just fits
      {100, 101'000, 101'099, 148'000},      // would make the frame late: held over as ever
      {4'000, 110'000, 113'000, 148'000},    // a slow show does not fit this wait
      {4'000, 110'000, 114'000, 110'000},    // ... or just does
  };
  for (const Case& c : cases) {
    ShowSchedule shows;
    shows.SetRefreshPeriod(kRefresh);
    shows.Shown(100'000, 100'000 + c.took);
    shows.PointerMoved();
    EXPECT_EQ(shows.NextShow(c.now, c.deadline), c.next) << c.took << " " << c.now << " " << c.deadline;
    // The show that answered the move ends the hurry: the next change waits for its slot.
    shows.Shown(c.now, c.now + c.took);
    EXPECT_EQ(shows.NextShow(c.now + 1'000, kNoDeadline), c.now + kRefresh);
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

TEST(WindowSurface, SoftwareRenderersAreToldFromGpus) {
  struct Case {
    const char* renderer;
    const char* gl;
    bool software;
  };
  const Case cases[] = {
      {"opengl", "llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {"opengles2", "llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {"opengl", "softpipe", true},
      {"opengl", "Software Rasterizer", true},
      {"opengl", "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
      {"opengl", "AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-18-amd64)", false},
      {"opengl", "NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", false},
      {"opengl", "", false},  // a string that could not be read: the renderer stays
      {"software", "", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsSoftwareRenderer(c.renderer, c.gl), c.software) << c.renderer << " " << c.gl;
}

// Every surface pixel a conversion writes shows the screen pixel under its middle, as the pointer
// maps it; every other pixel is left alone; and the area returned, the one ShownArea tells, holds
// exactly the written ones.
TEST(WindowSurface, ConversionsShowThePixelUnderEachMiddleAndNothingElse) {
  std::vector<std::uint8_t> indices(640 * 480);
  for (std::size_t i = 0; i < indices.size(); ++i)
    indices[i] = static_cast<std::uint8_t>(i * 7 + i / 640 * 3);
  std::array<std::uint32_t, 256> palette{};
  for (std::size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<std::uint32_t>(i * 0x010203 + 5);
  constexpr std::uint32_t kUntouched = 0xFFFFFFFF;
  const PictureRect pictures[] = {
      {0, 0, 640, 480},     // the window at its first size
      {10, 20, 1280, 960},  // full screen on 1300x1000
      {2, 1, 1920, 1440},   // three times
      {1, 0, 2560, 1920},   // four times
      {0, 5, 320, 240},     // a window smaller than the screen
      {3, 0, 400, 300},     // ... by no whole fraction
  };
  const DirtyRect rects[] = {{0, 0, 639, 479}, {10, 20, 13, 21}, {600, 470, 700, 500}, {-5, -5, -1, -1}};
  for (const PictureRect& picture : pictures) {
    const int w = static_cast<int>(picture.x + picture.w) + 3,
              h = static_cast<int>(picture.y + picture.h) + 2;
    std::vector<std::uint32_t> surface(static_cast<std::size_t>(w) * h);
    for (const DirtyRect& r : rects) {
      std::fill(surface.begin(), surface.end(), kUntouched);
      const PixelArea area = ConvertScaled(indices.data(), palette, r, picture, surface.data(), w * 4);
      PixelArea written{w, h, 0, 0};  // min x, min y, max x + 1, max y + 1 of the expected writes
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          const bool on_picture =
              x >= picture.x && x < picture.x + picture.w && y >= picture.y && y < picture.y + picture.h;
          const ScreenPixel at = PointToPixel({x + 0.5, y + 0.5}, picture);
          const bool in_rect = on_picture && at.x >= r.x1 && at.x <= r.x2 && at.y >= r.y1 && at.y <= r.y2;
          const std::uint32_t expected = in_rect ? palette[indices[at.y * 640 + at.x]] : kUntouched;
          ASSERT_EQ(surface[y * w + x], expected)
              << picture.w << " rect " << r.x1 << "," << r.y1 << " at " << x << "," << y;
          if (in_rect) {
            written = {std::min(written.x, x), std::min(written.y, y), std::max(written.w, x + 1),
                       std::max(written.h, y + 1)};
          }
        }
      }
      const PixelArea expected =
          written.w > 0 ? PixelArea{written.x, written.y, written.w - written.x, written.h - written.y}
                        : PixelArea{};
      EXPECT_EQ(area, expected) << picture.w << " rect " << r.x1 << "," << r.y1;
      EXPECT_EQ(ShownArea(r, picture), expected) << picture.w << " rect " << r.x1 << "," << r.y1;
    }
  }
}

TEST(WindowSurface, RectanglesThatMostlyOverlapAreJoined) {
  struct Case {
    std::vector<DirtyRect> rects, joined;
  };
  const Case cases[] = {
      {{{5, 5, 50, 50}, {5, 5, 50, 50}}, {{5, 5, 50, 50}}},
      {{{0, 0, 45, 45}, {0, 6, 45, 51}}, {{0, 0, 45, 51}}},              // an object that moved
      {{{40, 114, 76, 120}, {40, 120, 73, 162}}, {{40, 114, 76, 162}}},  // a strip over an image
      {{{0, 0, 9, 9}, {100, 100, 109, 109}}, {{0, 0, 9, 9}, {100, 100, 109, 109}}},
      {{{0, 0, 9, 9}, {10, 10, 19, 19}}, {{0, 0, 9, 9}, {10, 10, 19, 19}}},  // corners touching
      // The first and the second stay apart, until the third joins the first and the result
      // takes in the second.
      {{{0, 0, 9, 9}, {20, 0, 29, 9}, {8, 0, 21, 9}}, {{0, 0, 29, 9}}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    std::vector<DirtyRect> rects = c.rects;
    JoinOverlapping(rects);
    ASSERT_EQ(rects.size(), c.joined.size()) << c.rects.size();
    for (std::size_t i = 0; i < rects.size(); ++i) {
      EXPECT_EQ(rects[i].x1, c.joined[i].x1);
      EXPECT_EQ(rects[i].y1, c.joined[i].y1);
      EXPECT_EQ(rects[i].x2, c.joined[i].x2);
      EXPECT_EQ(rects[i].y2, c.joined[i].y2);
    }
  }
}

// The window's way of showing a drawing (its rectangles joined, each converted and scaled on its
// own) leaves its pixels exactly as converting the whole screen anew would, for every scale and
// for drawings of odd sizes, tall and narrow ones, ones that touch or pass the screen's edges and
// ones that overlap.
TEST(WindowSurface, ShowingJoinedRectanglesGivesThePixelsOfAWholeConversion) {
  std::array<std::uint32_t, 256> palette{};
  for (std::size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<std::uint32_t>(i * 0x010203 + 5);
  const PictureRect pictures[] = {
      {0, 0, 640, 480}, {10, 20, 1280, 960}, {2, 1, 1920, 1440}, {0, 5, 320, 240}, {3, 0, 400, 300},
  };
  struct Drawing {
    const char* name;
    std::vector<DirtyRect> rects;
  };
  const Drawing drawings[] = {
      {"odd sizes", {{3, 7, 3, 7}, {101, 33, 137, 77}, {200, 1, 204, 478}}},
      {"small and narrow", {{7, 7, 9, 9}, {50, 470, 53, 474}, {90, 2, 90, 5}}},
      {"touching the screen's edges",
       {{0, 0, 639, 0}, {0, 0, 0, 479}, {639, 0, 639, 479}, {0, 479, 639, 479}}},
      {"past the screen's edges", {{-10, -10, 5, 5}, {600, 450, 700, 600}}},
      {"overlapping", {{40, 114, 76, 120}, {40, 117, 73, 162}, {50, 100, 60, 200}}},
      {"the whole screen", {{0, 0, 639, 479}}},
  };
  std::vector<std::uint8_t> before(640 * 480);
  for (std::size_t i = 0; i < before.size(); ++i) before[i] = static_cast<std::uint8_t>(i * 7 + i / 640 * 3);
  for (const PictureRect& picture : pictures) {
    const int w = static_cast<int>(picture.x + picture.w) + 3,
              h = static_cast<int>(picture.y + picture.h) + 2;
    const DirtyRect whole{0, 0, 639, 479};
    for (const Drawing& d : drawings) {
      // The drawing: inside its rectangles, every third pixel keeps its index.
      std::vector<std::uint8_t> after = before;
      for (const DirtyRect& r : d.rects) {
        for (int y = std::max(r.y1, 0); y <= std::min(r.y2, 479); ++y) {
          for (int x = std::max(r.x1, 0); x <= std::min(r.x2, 639); ++x) {
            if ((x + y) % 3 != 0)
              after[y * 640 + x] = static_cast<std::uint8_t>(before[y * 640 + x] + 1 + x % 5);
          }
        }
      }
      std::vector<std::uint32_t> expected(static_cast<std::size_t>(w) * h, 0xFFFFFFFF), shown = expected;
      ConvertScaled(after.data(), palette, whole, picture, expected.data(), w * 4);
      ConvertScaled(before.data(), palette, whole, picture, shown.data(), w * 4);
      std::vector<DirtyRect> joined = d.rects;
      JoinOverlapping(joined);
      for (const DirtyRect& r : joined) ConvertScaled(after.data(), palette, r, picture, shown.data(), w * 4);
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
          ASSERT_EQ(shown[y * w + x], expected[y * w + x])
              << picture.w << " " << d.name << " at " << x << "," << y;
      }
    }
  }
}

TEST(WindowKeys, OnlyF11AndAltEnterSwitchFullScreen) {
  struct Case {
    SDL_Keycode key;
    Uint16 modifiers;
    bool toggles;
  };
  const Case cases[] = {
      {SDLK_F11, KMOD_NONE, true},     {SDLK_F11, KMOD_NUM | KMOD_CAPS, true},
      {SDLK_F11, KMOD_LSHIFT, true},   {SDLK_RETURN, KMOD_LALT, true},
      {SDLK_RETURN, KMOD_RALT, true},  {SDLK_KP_ENTER, KMOD_LALT, true},
      {SDLK_RETURN, KMOD_NONE, false}, {SDLK_RETURN, KMOD_LALT | KMOD_LCTRL, false},
      {SDLK_F11, KMOD_LALT, false},    {SDLK_F11, KMOD_LCTRL, false},
      {SDLK_F11, KMOD_LGUI, false},    {SDLK_F4, KMOD_LALT, false},
      {SDLK_SPACE, KMOD_NONE, false},  {SDLK_ESCAPE, KMOD_NONE, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TogglesFullScreen(c.key, c.modifiers), c.toggles) << c.key << " " << c.modifiers;
}

}  // namespace
}  // namespace ravonik
