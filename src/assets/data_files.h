// The names of the game's twenty data files, which it reads from its current directory.
#pragma once

#include <array>
#include <cstddef>

namespace ravonik {

inline constexpr const char* kTitlePictureFile = "RAVONIK.PIC";

// The sprites, by what they show. The gear dials of gears 1..5:
inline constexpr std::array<const char*, 5> kGearDialFiles = {"KPDPIC_1.ART", "KPDPIC_2.ART", "KPDPIC_3.ART",
                                                              "KPDPIC_4.ART", "KPDPIC_5.ART"};
// The player's car, then the traffic cars 1..3:
inline constexpr std::array<const char*, 4> kCarFiles = {"CARPIC_1.ART", "CARPIC_2.ART", "CARPIC_3.ART",
                                                         "CARPIC_4.ART"};
inline constexpr const char* kBonusFile = "PREDMET2.ART";
inline constexpr const char* kObstacleFile = "PREDMET1.ART";
inline constexpr const char* kLifeIconFile = "CARBPROF.ART";
// The crash frames 1..7:
inline constexpr std::array<const char*, 7> kCrashFrameFiles = {
    "CARDEAD1.ART", "CARDEAD2.ART", "CARDEAD3.ART", "CARDEAD4.ART",
    "CARDEAD5.ART", "CARDEAD6.ART", "CARDEAD7.ART"};

// All nineteen sprites, in the order the game first reads them: the dials and the cars, bonus and
// obstacle at start-up, the life icon at a game's start, the crash frames at the first crash.
inline constexpr std::array<const char*, 19> kSpriteFiles = [] {
  std::array<const char*, 19> all{};
  std::size_t n = 0;
  for (const char* name : kGearDialFiles) all[n++] = name;
  for (const char* name : kCarFiles) all[n++] = name;
  all[n++] = kBonusFile;
  all[n++] = kObstacleFile;
  all[n++] = kLifeIconFile;
  for (const char* name : kCrashFrameFiles) all[n++] = name;
  return all;
}();

}  // namespace ravonik
