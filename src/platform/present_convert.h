// A window's or a page's copy of the screen: palette indices turned into 32-bit colour words,
// only where drawing changed them since the last present.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/display.h"

namespace ravonik {

// Converts the pixels of every rectangle from `indices` (640x480 palette indices) into `xrgb`
// (640x480 colour words, in whatever byte order `palette` holds), and returns the rectangle that
// holds them all, or nothing when there was nothing to convert.
std::optional<DirtyRect> ConvertRects(const std::uint8_t* indices, std::uint32_t* xrgb,
                                      std::span<const DirtyRect> rects,
                                      const std::array<std::uint32_t, 256>& palette);

// Converts the pixels of one rectangle as ConvertRects does, and returns the rectangle around
// those whose colour word changed, or nothing when all were already as drawn.
std::optional<DirtyRect> ConvertChanged(const std::uint8_t* indices, std::uint32_t* xrgb,
                                        const DirtyRect& rect, const std::array<std::uint32_t, 256>& palette);

// The smallest rectangle holding both.
DirtyRect Union(const DirtyRect& a, const DirtyRect& b);

}  // namespace ravonik
