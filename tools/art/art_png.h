// PNG files of the game's pictures in the default palette, through libpng.
#pragma once

#include <string>

#include "art_files.h"

namespace ravonik::art {

// Whether colour 0 means "nothing here" (sprites: transparent in the PNG) or plain black (title picture).
enum class ZeroMeaning { kTransparent, kBlack };

// Writes an 8-bit palette PNG holding the indices as they are, with the 256 colours of the default
// palette; with kTransparent, index 0 is marked fully transparent.
void WriteIndexedPng(const std::string& path, const IndexedImage& image, ZeroMeaning zero);

struct PngConversion {
  IndexedImage image;
  // Pixels whose colour was not exactly a palette colour (or half transparent) and were moved.
  long changed = 0;
  // Whether any pixel was transparent; a sprite without any has no colour 0 unless it was indexed.
  bool had_transparency = false;
};

// Reads any PNG and turns it into palette indices. A palette PNG whose entries are the default
// palette's keeps its indices exactly. Any other pixel: alpha below 128 becomes colour 0; an opaque
// colour becomes the nearest palette entry, where for kTransparent colour 0 is left out, so opaque
// black is colour 16, the black that is always drawn.
PngConversion ReadPngToIndices(const std::string& path, ZeroMeaning zero);

}  // namespace ravonik::art
