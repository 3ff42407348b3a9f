// Which renderers draw in software, and the scaled copy into a window's own pixels.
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

// One screen row's pixels, each repeated `scale` times (a constant for the common scales, so
// that the compiler can unroll and vectorise it).
template <int kScale>
void ExpandRow(const std::uint32_t* in, int count, std::uint32_t* out, int scale) {
  if constexpr (kScale > 0) scale = kScale;
  for (int i = 0; i < count; ++i) {
    for (int k = 0; k < scale; ++k) *out++ = in[i];
  }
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

PixelArea CopyScaled(const std::uint32_t* xrgb, const DirtyRect& rect, const PictureRect& picture,
                     void* pixels, int pitch) {
  const int x1 = std::max(rect.x1, 0), x2 = std::min(rect.x2, kScreenWidth - 1);
  const int y1 = std::max(rect.y1, 0), y2 = std::min(rect.y2, kScreenHeight - 1);
  if (x1 > x2 || y1 > y2) return {};
  const int px = static_cast<int>(picture.x), py = static_cast<int>(picture.y);
  const int pw = static_cast<int>(picture.w), ph = static_cast<int>(picture.h);

  // Where each screen column of the rectangle ends in the surface's row, left of the picture's.
  std::array<int, kScreenWidth> column_end{};
  for (int x = x1; x <= x2; ++x) column_end[x] = FirstShowing(x + 1, pw, kScreenWidth);
  const int left = FirstShowing(x1, pw, kScreenWidth), right = column_end[x2];
  const int top = FirstShowing(y1, ph, kScreenHeight), bottom = FirstShowing(y2 + 1, ph, kScreenHeight);
  if (left >= right || top >= bottom) return {};

  auto* base = static_cast<std::uint8_t*>(pixels);
  const auto row_at = [&](int row) {
    return reinterpret_cast<std::uint32_t*>(base + (py + row) * pitch) + px;
  };
  const std::size_t row_bytes = static_cast<std::size_t>(right - left) * sizeof(std::uint32_t);
  const int scale = pw / kScreenWidth;
  const bool whole = pw == scale * kScreenWidth && ph == scale * kScreenHeight;
  int row = top;
  for (int y = y1; y <= y2; ++y) {
    const int row_end = FirstShowing(y + 1, ph, kScreenHeight);
    if (row == row_end) continue;  // a picture smaller than the screen leaves rows out
    std::uint32_t* out = row_at(row);
    const std::uint32_t* in = xrgb + y * kScreenWidth;
    if (whole) {
      const int count = x2 - x1 + 1;
      switch (scale) {
        case 1:
          std::memcpy(out + left, in + x1, row_bytes);
          break;
        case 2:
          ExpandRow<2>(in + x1, count, out + left, scale);
          break;
        case 3:
          ExpandRow<3>(in + x1, count, out + left, scale);
          break;
        default:
          ExpandRow<0>(in + x1, count, out + left, scale);
          break;
      }
    } else {
      for (int x = x1, column = left; x <= x2; ++x) {
        for (; column < column_end[x]; ++column) out[column] = in[x];
      }
    }
    for (int copy = row + 1; copy < row_end; ++copy) std::memcpy(row_at(copy) + left, out + left, row_bytes);
    row = row_end;
  }
  return {px + left, py + top, right - left, bottom - top};
}

}  // namespace ravonik
