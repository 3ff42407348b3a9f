// The title picture "RAVONIK.PIC" and the title screen drawn once behind every game.
#pragma once

#include <array>
#include <cstdint>

#include "platform/platform.h"

namespace ravonik {

constexpr int kTitleWidth = 321;
constexpr int kTitleHeight = 480;
constexpr int kTitleBandRows = 160;
constexpr std::size_t kTitleBandBytes = kTitleWidth * kTitleBandRows;  // 51,360

// The one band buffer, reused for every band and zero until the first read fills it.
struct TitleBandBuffer {
  std::array<std::uint8_t, kTitleBandBytes> bytes{};
  std::uint16_t count = 0;  // bytes the last read delivered
};

// Reads the picture in bands of 160 rows and plots every band whole at x 319.., whatever the
// read delivered: a short read shows the previous band's bytes in the rest of the band.
void DrawTitlePicture(Platform& platform, TitleBandBuffer& band);

// The picture, the kerbs on both sides of the empty road, the two white frames, the text style.
void DrawTitleScreen(Platform& platform, TitleBandBuffer& band);

}  // namespace ravonik
