// The screen and the drawing of one race frame that the present benchmarks convert: a display over
// the in-memory backend, and the rectangles one race frame's drawing marks on it.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/display.h"
#include "platform/files.h"
#include "platform/headless/headless_backend.h"
#include "platform/palette.h"
#include "platform/platform.h"

namespace ravonik::bench {

inline int DetectSvga() {
  return 2;
}

// An open display over the in-memory backend, its screen filled with every colour.
struct Screen {
  Screen() {
    gfx.InstallUserDriver("SVGA256", DetectSvga);
    gfx.RegisterBGIdriver(Svga256DriverImage());
    int driver = Detect, mode = 0;
    gfx.InitGraph(driver, mode, "");
    for (int y = 0; y < kScreenHeight; ++y) {
      for (int x = 0; x < kScreenWidth; ++x) gfx.PutPixel(x, y, (x + 3 * y) & 0xFF);
    }
    gfx.TakeDirty();
  }
  HeadlessBackend backend;
  DirectoryFileSystem files;
  Platform platform{backend, files};
  Display& gfx = platform.display();
};

// The drawing of one race frame in gear 3, operation by operation: the panel's two numbers
// erased and redrawn, five objects with the strips above them, the lines at the bottom, the
// player's car moved, and the two road-edge images.
inline std::vector<DirtyRect> RaceFrameRects(Display& gfx) {
  static std::vector<std::uint8_t> object(gfx.ImageSize(0, 0, 34, 43));
  static std::vector<std::uint8_t> edge(gfx.ImageSize(0, 0, 3, 477));
  gfx.GetImage(0, 0, 34, 43, object.data());
  gfx.GetImage(0, 0, 3, 477, edge.data());
  gfx.TakeDirty();
  const int gear = 3;
  for (int row : {404, 390}) {
    gfx.SetColor(0);
    gfx.OutTextXY(515, row, "1234");
    gfx.SetColor(8);
    gfx.OutTextXY(515, row, "1237");
  }
  const std::array<std::array<int, 2>, 5> objects = {
      {{40, 120}, {110, 300}, {200, 40}, {150, 210}, {260, 380}}};
  for (int i = 0; i < 5; ++i) {
    const int step = i < 3 ? 2 * gear : gear;
    const auto [x, y] = objects[i];
    gfx.Bar(x, y - step, x + 36, y);
    gfx.PutImage(x, y, object.data(), NormalPut);
  }
  gfx.SetColor(15);
  for (const auto& [x, y] : objects) gfx.Line(x, 479, x + 36, 479);
  gfx.Bar(150, 430, 153, 474);
  gfx.PutImage(153, 430, object.data(), NormalPut);
  gfx.PutImage(2, 1, edge.data(), NormalPut);
  gfx.PutImage(315, 1, edge.data(), NormalPut);
  return gfx.TakeDirty();
}

}  // namespace ravonik::bench
