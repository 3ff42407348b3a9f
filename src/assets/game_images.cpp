// Builds the in-memory images from the sprite files and the road-edge stripes.
#include "assets/game_images.h"

#include <string>

#include "assets/data_files.h"
#include "assets/runtime_error.h"

namespace ravonik {
namespace {

// A fresh heap image of exactly the size the display asks for the rectangle, captured from it. An
// exhausted heap ends the program, reported at the site of the image being made.
Image CaptureImage(Platform& platform, ErrorSite site, int x1, int y1, int x2, int y2) {
  Display& gfx = platform.display();
  Image image = platform.AllocateImage(gfx.ImageSize(x1, y1, x2, y2));
  if (!image) FatalRuntimeError(platform, kHeapOverflow, site);
  gfx.GetImage(x1, y1, x2, y2, image);
  return image;
}

// Every sprite image keeps the window of the 46x46 square that the race shows.
Image CaptureSprite(Platform& platform, ErrorSite site) {
  return CaptureImage(platform, site, kSpriteWindow.left, kSpriteWindow.top, kSpriteWindow.right,
                      kSpriteWindow.bottom);
}

// Reads a sprite and draws all its pixels, black included, upright or flipped top to bottom.
void DrawSprite(Platform& platform, SpriteReader& reader, const std::string& name, bool flipped) {
  Display& gfx = platform.display();
  reader.ReadArtHeader(name);
  for (int r = 1; r <= kArtSize; ++r)
    for (int c = 1; c <= kArtSize; ++c) gfx.PutPixel(c, flipped ? 47 - r : r, reader.ReadArtPixel());
  reader.CloseArt();
}

}  // namespace

void PrepareImages(Platform& platform, SpriteReader& reader, GameImages& images) {
  Display& gfx = platform.display();
  images.BlankImage = CaptureSprite(platform, ErrorSite::kBlankImageMemory);

  for (int n = 1; n <= 5; ++n) images.GearDial[n] = LoadArtPicture(reader, kGearDialFiles[n - 1]);

  DrawSprite(platform, reader, kCarFiles[0], false);
  images.PlayerImage = CaptureSprite(platform, ErrorSite::kPlayerImageMemory);

  for (int n = 1; n <= 3; ++n) {
    DrawSprite(platform, reader, kCarFiles[n], true);
    images.TrafficImage[n] = CaptureSprite(platform, ErrorSite::kTrafficImageMemory);
  }

  DrawSprite(platform, reader, kBonusFile, false);
  images.BonusImage = CaptureSprite(platform, ErrorSite::kBonusImageMemory);
  images.BonusImageSaved = CaptureSprite(platform, ErrorSite::kBonusImageSavedMemory);

  DrawSprite(platform, reader, kObstacleFile, false);
  images.ObstacleImage = CaptureSprite(platform, ErrorSite::kObstacleImageMemory);

  // Road edges: ten passes of a grey triangle wave, each pass shifted one row further down.
  for (int k = 9; k >= 0; --k) {
    for (int i = 1; i <= 49; ++i) {
      for (int j = 1; j <= 5; ++j) {
        gfx.SetColor(20 + 2 * j);
        gfx.Line(2, 10 * i + j - k, 5, 10 * i + j - k);
        gfx.SetColor(30 - 2 * j);
        gfx.Line(2, 10 * i + j - 5 - k, 5, 10 * i + j - 5 - k);
      }
    }
    images.EdgeFrame[9 - k] = CaptureImage(platform, ErrorSite::kEdgeFrameMemory, 2, 1, 5, 478);
  }

  gfx.ClearDevice();
}

}  // namespace ravonik
