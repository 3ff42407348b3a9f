// Palette conversion of the changed parts of the screen for a window's or a page's copy.
#include "platform/present_convert.h"

#include <algorithm>

namespace ravonik {

// Turns palette indices into colour words inside given rectangles and reports the area touched.
// Corners are inclusive, so one pixel has x1 equal to x2. Both converters clip to the screen first
// and grow their result through Union, starting from an empty optional because no rectangle stands
// for "nothing".
DirtyRect Union(const DirtyRect& a, const DirtyRect& b) {
  return {std::min(a.x1, b.x1), std::min(a.y1, b.y1), std::max(a.x2, b.x2), std::max(a.y2, b.y2)};
}

std::optional<DirtyRect> ConvertRects(const std::uint8_t* indices, std::uint32_t* xrgb,
                                      std::span<const DirtyRect> rects,
                                      const std::array<std::uint32_t, 256>& palette) {
  std::optional<DirtyRect> all;
  for (const DirtyRect& r : rects) {
    const int x1 = std::max(r.x1, 0), x2 = std::min(r.x2, kScreenWidth - 1);
    const int y1 = std::max(r.y1, 0), y2 = std::min(r.y2, kScreenHeight - 1);
    // A rectangle wholly off screen crosses over when clipped: x from 650 to 700 becomes 650 to
    // 639. It must not reach Union, which would stretch the result.
    if (x1 > x2 || y1 > y2) continue;
    for (int y = y1; y <= y2; ++y) {
      const std::uint8_t* in = indices + y * kScreenWidth;
      std::uint32_t* out = xrgb + y * kScreenWidth;
      for (int x = x1; x <= x2; ++x) out[x] = palette[in[x]];
    }
    const DirtyRect cut{x1, y1, x2, y2};
    all = all ? Union(*all, cut) : cut;
  }
  return all;
}

std::optional<DirtyRect> ConvertChanged(const std::uint8_t* indices, std::uint32_t* xrgb,
                                        const DirtyRect& rect,
                                        const std::array<std::uint32_t, 256>& palette) {
  const int x1 = std::max(rect.x1, 0), x2 = std::min(rect.x2, kScreenWidth - 1);
  const int y1 = std::max(rect.y1, 0), y2 = std::min(rect.y2, kScreenHeight - 1);
  std::optional<DirtyRect> changed;
  for (int y = y1; y <= y2; ++y) {
    const std::uint8_t* in = indices + y * kScreenWidth;
    std::uint32_t* out = xrgb + y * kScreenWidth;
    int first = -1, last = -1;
    for (int x = x1; x <= x2; ++x) {
      const std::uint32_t word = palette[in[x]];
      // Only differing words widen the span: changes at x 3 and 7 give the row 3 to 7, unchanged
      // pixels between included. An unchanged row leaves first at -1.
      if (out[x] == word) continue;
      out[x] = word;
      if (first < 0) first = x;
      last = x;
    }
    if (first < 0) continue;
    const DirtyRect row{first, y, last, y};
    changed = changed ? Union(*changed, row) : row;
  }
  return changed;
}

}  // namespace ravonik
