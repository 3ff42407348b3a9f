// Every picture the race draws whole, made once at start-up and kept until the program ends.
#pragma once

#include "assets/art_picture.h"
#include "assets/sprite_reader.h"
#include "platform/platform.h"

namespace ravonik {

struct GameImages {
  Image BlankImage = nullptr;
  ArtPicture GearDial[6];  // 1..5
  Image PlayerImage = nullptr;
  Image TrafficImage[4] = {};  // 1..3
  // The bonus picture the race shows: the prepared capture, or BlankImage once collected.
  Image BonusImage = nullptr;
  Image BonusImageSaved = nullptr;
  Image ObstacleImage = nullptr;
  Image EdgeFrame[10] = {};
};

// Reads the sprites, draws each in the screen's top-left corner and captures it, draws and
// captures the ten road-edge phases, and clears the screen.
void PrepareImages(Platform& platform, SpriteReader& reader, GameImages& images);

}  // namespace ravonik
