// Mouse scripts: the text format that drives the game's mouse reads, parsed into playable steps.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/driver_mouse.h"
#include "platform/mouse_source.h"
#include "recordings/data_lines.h"
#include "recordings/script_error.h"

namespace ravonik::recordings {

// The driver's coordinate ranges after its reset, which every scripted position must lie in.
constexpr std::uint16_t kMaxMouseX = 639;
constexpr std::uint16_t kMaxMouseY = 199;

// One step of a script: a mouse state answered for a number of reads, or a screenshot taken at
// the next read.
struct ScriptStep {
  enum class Kind { kHold, kShot };
  Kind kind = Kind::kHold;
  MouseSample sample;
  std::uint64_t reads = 0;
  // The first read of this step reports the mouse as moved (a `mouse` command came before it),
  // which cancels a position the game has set.
  bool moved = false;
  std::string shot_path;
  int line = 0;
  bool operator==(const ScriptStep&) const = default;
};

// The version of the recording format this program writes, in a recording's first command
// (`format 2`). A script without that line is of the first version, which differs only in not
// saying so; a newer version than this is refused.
constexpr std::uint64_t kRecordingFormat = 2;

struct Script {
  // The format's version the script says it is in; 1 when it does not say.
  std::uint64_t format = 1;
  std::optional<std::uint64_t> seed;
  // The data files a recording was played on, in the order of its lines; none in a plain script.
  std::vector<DataDigest> data;
  std::vector<ScriptStep> steps;
  // Mouse reads the whole script answers; at most 2^63 - 1, which no replay reaches.
  std::uint64_t TotalReads() const;
};

// What a screenshot file holds, chosen by its name's ending.
enum class ShotFormat { kPng, kRaw };
std::optional<ShotFormat> ShotFormatOf(std::string_view path);

// Parses a whole script; throws ScriptError naming the first bad line.
Script ParseScript(std::string_view text);

// The script spelling of a button word: "-" for none, else the letters of L, R and M that are down.
std::string ButtonLetters(std::uint16_t buttons);

}  // namespace ravonik::recordings
