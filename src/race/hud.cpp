// Draws the panel, the numbers, the gear dial and the life icons on the right half.
#include "race/hud.h"

#include <string>

#include "assets/data_files.h"

namespace ravonik {
namespace {

// Draws the right half of the screen: life icons, panel, numbers and gear dial. Life icons are
// read from their file one pixel at a time, between ReadArtHeader and CloseArt, while the dial
// comes from pictures already in the game state. Pixels of value 0 leave the screen as it is. Both
// icon routines share these columns, so a grey icon lands exactly on its coloured one; entry 0 is
// filler, as icons count from 1.
constexpr int kIconLeft[4] = {0, 455, 515, 575};
constexpr int kIconTop = 430;

}  // namespace

void DrawHud(Game& g) {
  g.art.ReadArtHeader(kLifeIconFile);
  for (int r = 1; r <= kArtSize; ++r) {
    for (int c = 1; c <= kArtSize; ++c) {
      const std::uint8_t v = g.art.ReadArtPixel();
      if (v == 0) continue;
      for (int n = 1; n <= 3; ++n) g.gfx.PutPixel(kIconLeft[n] + c, kIconTop + r, v);
    }
  }
  g.art.CloseArt();

  g.gfx.SetFillStyle(SolidFill, 0);
  g.gfx.Bar(453, 369, 618, 418);
  g.gfx.SetColor(26);
  g.gfx.Rectangle(455, 367, 620, 420);
  g.gfx.SetColor(22);
  g.gfx.Rectangle(456, 368, 619, 419);
  g.gfx.Rectangle(454, 366, 621, 421);
  g.gfx.SetColor(4);
  g.gfx.OutTextXY(465, 376, "LEVEL:");
  g.gfx.OutTextXY(465, 390, "TIMES:");
  g.gfx.OutTextXY(465, 404, "SCORE:");
  g.gfx.SetColor(15);
  g.gfx.OutTextXY(515, 376, "EASY");
}

void DrawNumber(Game& g, std::int16_t value, int y, int colour) {
  g.gfx.SetColor(colour);
  g.gfx.OutTextXY(515, y, std::to_string(value));
}

void DrawGearDial(Game& g, int gear) {
  const ArtPicture& dial = g.images.GearDial[gear];
  for (int r = 1; r <= kArtSize; ++r)
    for (int c = 1; c <= kArtSize; ++c)
      if (dial[r][c] != 0) g.gfx.PutPixel(340 + c, 410 + r, dial[r][c]);
}

void GreyIcon(Game& g, int n) {
  g.art.ReadArtHeader(kLifeIconFile);
  for (int r = 1; r <= kArtSize; ++r) {
    for (int c = 1; c <= kArtSize; ++c) {
      const std::uint8_t v = g.art.ReadArtPixel();
      // Zero is tested before the conversion because GreyColour(0) is 32, which would paint the
      // icon's background.
      if (v != 0) g.gfx.PutPixel(kIconLeft[n] + c, kIconTop + r, GreyColour(v));
    }
  }
  g.art.CloseArt();
}

}  // namespace ravonik
