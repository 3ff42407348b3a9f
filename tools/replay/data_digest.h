// The game's data files in a folder, each with its SHA-256 or as missing, for a recording's data lines.
#pragma once

#include <string>
#include <vector>

#include "recordings/data_lines.h"

namespace ravonik::replay {

// Every one of the twenty data files in `dir` (empty: the current directory), in the recording's
// order. A file that is not there, or not a plain file that can be read, counts as missing, as it
// does for the game.
std::vector<recordings::DataDigest> DigestDataFiles(const std::string& dir);

}  // namespace ravonik::replay
