// Draws the title picture band by band and the road's kerbs and frames around it.
#include "assets/title_screen.h"

#include "assets/data_files.h"
#include "assets/runtime_error.h"

namespace ravonik {

void DrawTitlePicture(Platform& platform, TitleBandBuffer& band) {
  FileSystem& files = platform.files();
  Display& gfx = platform.display();
  const int handle = files.Open(kTitlePictureFile);
  if (handle < 0) FatalRuntimeError(platform, -handle, ErrorSite::kTitleOpen);
  // A file of exactly 154,080 bytes fills three bands, starting at rows 0, 160 and 320; the loop
  // ends on a fourth read, which returns 0.
  for (int index = 0;; ++index) {
    const long n = files.Read(handle, band.bytes.data(), band.bytes.size());
    if (n < 0) FatalRuntimeError(platform, static_cast<int>(-n), ErrorSite::kTitleRead);
    // A full band is 51,360 bytes, which still fits the unsigned 16-bit count.
    band.count = static_cast<std::uint16_t>(n);
    if (band.count == 0) break;
    for (int r = 0; r < kTitleBandRows; ++r)
      for (int c = 0; c < kTitleWidth; ++c)
        gfx.PutPixel(319 + c, kTitleBandRows * index + r, band.bytes[kTitleWidth * r + c]);
  }
  const int closed = files.Close(handle);
  if (closed < 0) FatalRuntimeError(platform, -closed, ErrorSite::kTitleClose);
}

void DrawTitleScreen(Platform& platform, TitleBandBuffer& band) {
  Display& gfx = platform.display();
  DrawTitlePicture(platform, band);
  // Kerbs: grey ramps from 16 next to the road out to 29.
  for (int j = 1; j <= 14; ++j) {
    // j = 1 gives colour 16 at x 19 and 301; j = 14 gives colour 29 at x 6 and 314.
    gfx.SetColor(j + 15);
    gfx.Line(20 - j, 1, 20 - j, 478);
    gfx.Line(300 + j, 1, 300 + j, 478);
  }
  // The frames must follow the picture, which covers x 319 to 639 and would overwrite the line at
  // x 320 that both share.
  gfx.SetColor(15);
  gfx.Rectangle(0, 0, 320, 479);
  gfx.Rectangle(320, 0, 639, 479);
  gfx.SetTextStyle(DefaultFont, HorizDir, 0);
}

}  // namespace ravonik
