// The drawing program of the title picture RAVONIK.PIC.
#pragma once

#include "art_files.h"

namespace ravonik::art {

// Draws the 321x480 title picture; the same picture every time.
IndexedImage DrawTitlePicture();

}  // namespace ravonik::art
