// The page's conversion of a rectangle drawn over: only the colours that really changed are
// written, and their bounding rectangle is what the page puts on its canvas.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/present_convert.h"

namespace ravonik {
namespace {

TEST(PresentConvert, ConvertChangedAnswersWhereTheColoursChanged) {
  std::array<std::uint32_t, 256> palette{};
  for (int i = 0; i < 256; ++i) palette[i] = 0xFF000000u | static_cast<std::uint32_t>(i * 0x010101);
  struct Case {
    const char* what;
    std::vector<DirtyRect> redrawn;  // pixels given a new index after the first conversion
    DirtyRect rect;                  // the rectangle converted again
    std::optional<DirtyRect> changed;
  };
  const Case cases[] = {
      {"drawn over with the same colours", {}, {10, 10, 50, 40}, std::nullopt},
      {"one pixel in a corner", {{50, 40, 50, 40}}, {10, 10, 50, 40}, DirtyRect{50, 40, 50, 40}},
      {"two apart", {{12, 11, 12, 11}, {40, 30, 41, 33}}, {10, 10, 50, 40}, DirtyRect{12, 11, 41, 33}},
      {"changes outside the rectangle are left for their own",
       {{5, 5, 9, 9}, {20, 20, 20, 20}},
       {10, 10, 50, 40},
       DirtyRect{20, 20, 20, 20}},
      {"cut to the screen", {{639, 479, 639, 479}}, {600, 470, 700, 500}, DirtyRect{639, 479, 639, 479}},
      {"off the screen", {}, {640, 0, 700, 10}, std::nullopt},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> indices(640 * 480, 3);
    std::vector<std::uint32_t> xrgb(640 * 480, 0);
    const DirtyRect all{0, 0, 639, 479};
    ASSERT_EQ(ConvertChanged(indices.data(), xrgb.data(), all, palette).has_value(), true) << c.what;
    for (const DirtyRect& r : c.redrawn)
      for (int y = r.y1; y <= r.y2; ++y)
        for (int x = r.x1; x <= r.x2; ++x) indices[y * 640 + x] = 200;
    const std::optional<DirtyRect> changed = ConvertChanged(indices.data(), xrgb.data(), c.rect, palette);
    ASSERT_EQ(changed.has_value(), c.changed.has_value()) << c.what;
    if (changed) {
      EXPECT_EQ(changed->x1, c.changed->x1) << c.what;
      EXPECT_EQ(changed->y1, c.changed->y1) << c.what;
      EXPECT_EQ(changed->x2, c.changed->x2) << c.what;
      EXPECT_EQ(changed->y2, c.changed->y2) << c.what;
    }
    // The copy holds every pixel of the rectangle as drawn now; outside it, as it was.
    for (int y = 0; y < 480; ++y) {
      for (int x = 0; x < 640; ++x) {
        const bool inside = x >= c.rect.x1 && x <= c.rect.x2 && y >= c.rect.y1 && y <= c.rect.y2;
        ASSERT_EQ(xrgb[y * 640 + x], palette[inside ? indices[y * 640 + x] : 3])
            << c.what << " " << x << "," << y;
      }
    }
    // Converted again, nothing has changed.
    EXPECT_FALSE(ConvertChanged(indices.data(), xrgb.data(), c.rect, palette).has_value()) << c.what;
  }
}

}  // namespace
}  // namespace ravonik
