// The contact sheet: every sprite enlarged and at 1x, the title picture, and a mock of the race screen.
#pragma once

#include <string>

#include "art_files.h"

namespace ravonik::art {

// The nineteen sprite files in the order the sheet shows them.
const std::vector<std::string>& SpriteFileNames();
inline constexpr const char* kPictureFileName = "RAVONIK.PIC";

// Reads the twenty files from `data_dir` and lays them out on one picture in palette indices.
IndexedImage MakeContactSheet(const std::string& data_dir);

// The 640x480 screen as a race shows it: kerbs, frames, the title picture with the panel, life icons
// (the first one spent) and a gear dial, and the cars, bonus and obstacle on the road.
IndexedImage MakeScreenMock(const std::string& data_dir);

// Writes `text` in the sheet's small 3x5 capitals (A-Z, 0-9, _ . - : and space), `scale` times enlarged.
void DrawLabel(IndexedImage& image, int x, int y, const std::string& text, std::uint8_t colour, int scale);

}  // namespace ravonik::art
