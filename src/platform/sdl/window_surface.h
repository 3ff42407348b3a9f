// Showing the picture in the window's own pixels: on a machine whose OpenGL is a software
// rasteriser (or that has none), SDL's renderer costs a large part of a core and a crowd of
// rasteriser threads, while putting the changed rectangles into the window's memory, which the
// X server takes through shared memory, costs next to nothing.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/display.h"
#include "platform/window_geometry.h"

namespace ravonik {

// True when SDL's renderer draws on the processor: SDL's own software renderer, or an OpenGL
// one whose renderer string (GL_RENDERER) names a software rasteriser such as Mesa's llvmpipe.
bool IsSoftwareRenderer(std::string_view renderer_name, std::string_view gl_renderer);

// A rectangle of 32-bit pixels, in a surface's own coordinates; empty when w or h is 0.
struct PixelArea {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const PixelArea&) const = default;
};

// Joins rectangles that overlap or touch so much that their union is hardly larger than the two
// of them (at most a quarter more): an object drawn in two frames between shows, a strip beside
// a picture. Fewer, larger rectangles convert each pixel once and cost fewer requests to show.
void JoinOverlapping(std::vector<DirtyRect>& rects);

// The surface pixels that show a rectangle of the screen when the picture is at `picture` (whole
// numbers): those whose middle lies on it, as PointToPixel maps the pointer.
PixelArea ShownArea(const DirtyRect& rect, const PictureRect& picture);

// Writes a rectangle of the screen (640x480 palette indices) into a surface's 32-bit pixels, in
// the palette's colour words, as the picture at `picture` shows it (see ShownArea), and returns
// the pixels written.
PixelArea ConvertScaled(const std::uint8_t* indices, const std::array<std::uint32_t, 256>& palette,
                        const DirtyRect& rect, const PictureRect& picture, void* pixels, int pitch);

}  // namespace ravonik
