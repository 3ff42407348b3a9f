// The contact sheet: every sprite enlarged and at 1x, the title picture, and the race screen.
#pragma once

#include <string>

#include "art_files.h"

namespace ravonik::art {

// Reads the twenty files from `data_dir` and lays them out on one picture in palette indices.
IndexedImage MakeContactSheet(const std::string& data_dir);

// The 640x480 screen of a race in full swing, as the game draws it on the files in `data_dir`: the
// game played headless by the README's screenshot script, up to its race shot.
IndexedImage RaceScreen(const std::string& data_dir);

}  // namespace ravonik::art
