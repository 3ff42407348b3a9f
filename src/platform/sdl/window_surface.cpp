// Which renderers draw in software, and the scaled conversion into a window's own pixels.
#include "platform/sdl/window_surface.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>

namespace ravonik {
namespace {

bool Contains(std::string_view text, std::string_view word) {
  return std::search(text.begin(), text.end(), word.begin(), word.end(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == b;
         }) != text.end();
}

// The first of a picture's `extent` surface columns (or rows) whose middle lies in screen column
// (row) `cell` of `cells`; for cell == cells, the end of the picture.
int FirstShowing(int cell, int extent, int cells) {
  return static_cast<int>((std::int64_t{2} * cell * extent + cells - 1) / (std::int64_t{2} * cells));
}

// One screen row's pixels in colour words, each repeated `scale` times (a constant for the
// common scales, so that the compiler can unroll it).
template <int kScale>
void ConvertRow(const std::uint8_t* in, int count, const std::array<std::uint32_t, 256>& palette,
                std::uint32_t* out, int scale) {
  if constexpr (kScale > 0) scale = kScale;
  for (int i = 0; i < count; ++i) {
    const std::uint32_t colour = palette[in[i]];
    for (int k = 0; k < scale; ++k) *out++ = colour;
  }
}

// A rectangle cut to the screen; x1 > x2 when nothing is left.
DirtyRect OnScreen(const DirtyRect& r) {
  return {std::max(r.x1, 0), std::max(r.y1, 0), std::min(r.x2, kScreenWidth - 1),
          std::min(r.y2, kScreenHeight - 1)};
}

}  // namespace

bool IsSoftwareRenderer(std::string_view renderer_name, std::string_view gl_renderer) {
  if (Contains(renderer_name, "software")) return true;
  if (!Contains(renderer_name, "opengl")) return false;
  for (std::string_view rasteriser : {"llvmpipe", "softpipe", "swrast", "software"}) {
    if (Contains(gl_renderer, rasteriser)) return true;
  }
  return false;
}

void JoinOverlapping(std::vector<DirtyRect>& rects) {
  const auto area = [](const DirtyRect& r) { return std::int64_t{r.x2 - r.x1 + 1} * (r.y2 - r.y1 + 1); };
  for (std::size_t i = 0; i < rects.size(); ++i) {
    for (std::size_t j = i + 1; j < rects.size(); ++j) {
      const DirtyRect joined{std::min(rects[i].x1, rects[j].x1), std::min(rects[i].y1, rects[j].y1),
                             std::max(rects[i].x2, rects[j].x2), std::max(rects[i].y2, rects[j].y2)};
      if (4 * area(joined) > 5 * (area(rects[i]) + area(rects[j]))) continue;
      // The larger rectangle may now take in one that an earlier look left apart.
      rects[i] = joined;
      rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(j));
      j = i;
    }
  }
}

PixelArea ShownArea(const DirtyRect& rect, const PictureRect& picture) {
  const DirtyRect r = OnScreen(rect);
  if (r.x1 > r.x2 || r.y1 > r.y2) return {};
  const int pw = static_cast<int>(picture.w), ph = static_cast<int>(picture.h);
  const int left = FirstShowing(r.x1, pw, kScreenWidth), right = FirstShowing(r.x2 + 1, pw, kScreenWidth);
  const int top = FirstShowing(r.y1, ph, kScreenHeight), bottom = FirstShowing(r.y2 + 1, ph, kScreenHeight);
  if (left >= right || top >= bottom) return {};
  return {static_cast<int>(picture.x) + left, static_cast<int>(picture.y) + top, right - left, bottom - top};
}

PixelArea ConvertScaled(const std::uint8_t* indices, const std::array<std::uint32_t, 256>& palette,
                        const DirtyRect& rect, const PictureRect& picture, void* pixels, int pitch) {
  const PixelArea area = ShownArea(rect, picture);
  if (area.w == 0) return area;
  const DirtyRect r = OnScreen(rect);
  const int pw = static_cast<int>(picture.w), ph = static_cast<int>(picture.h);
  const int scale = pw / kScreenWidth;
  const bool whole = pw == scale * kScreenWidth && ph == scale * kScreenHeight;
  const int count = r.x2 - r.x1 + 1;

  // Where each screen column of the rectangle ends in the surface's row, for a picture smaller
  // than the screen.
  std::array<int, kScreenWidth> column_end{};
  if (!whole) {
    for (int x = r.x1; x <= r.x2; ++x)
      column_end[x] = FirstShowing(x + 1, pw, kScreenWidth) - (area.x - static_cast<int>(picture.x));
  }
  auto* base = static_cast<std::uint8_t*>(pixels) + static_cast<std::ptrdiff_t>(area.x) * 4;
  const auto row_at = [&](int row) {
    return reinterpret_cast<std::uint32_t*>(base + static_cast<std::ptrdiff_t>(row) * pitch);
  };
  const std::size_t row_bytes = static_cast<std::size_t>(area.w) * sizeof(std::uint32_t);
  int row = area.y - static_cast<int>(picture.y);
  for (int y = r.y1; y <= r.y2; ++y) {
    const int row_end = FirstShowing(y + 1, ph, kScreenHeight);
    if (row == row_end) continue;  // a picture smaller than the screen leaves rows out
    std::uint32_t* out = row_at(static_cast<int>(picture.y) + row);
    const std::uint8_t* in = indices + y * kScreenWidth + r.x1;
    if (whole) {
      switch (scale) {
        case 1:
          ConvertRow<1>(in, count, palette, out, scale);
          break;
        case 2:
          ConvertRow<2>(in, count, palette, out, scale);
          break;
        case 3:
          ConvertRow<3>(in, count, palette, out, scale);
          break;
        default:
          ConvertRow<0>(in, count, palette, out, scale);
          break;
      }
    } else {
      for (int x = r.x1, column = 0; x <= r.x2; ++x) {
        for (; column < column_end[x]; ++column) out[column] = palette[in[x - r.x1]];
      }
    }
    for (int copy = row + 1; copy < row_end; ++copy)
      std::memcpy(row_at(static_cast<int>(picture.y) + copy), out, row_bytes);
    row = row_end;
  }
  return area;
}

}  // namespace ravonik
