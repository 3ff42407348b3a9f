// The replay tool's verify mode: a recording replayed headless on its own data files, and what its
// games scored, as one JSON object.
#pragma once

#include <cstdint>
#include <string>

#include "replay.h"

namespace ravonik::replay {

// The status when a recording asks for more than the frame cap allows.
constexpr int kTooLong = 3;
// The status when the game itself stopped with a run-time error during the replay.
constexpr int kGameFailed = 4;

// The default cap: three hours of racing at the game's hundred frames a second.
constexpr std::uint64_t kDefaultMaxFrames = 1'080'000;
// A wait polls the mouse about once a frame period while the player is idle, more often while the
// pointer moves; a recording may answer this many mouse reads per allowed frame.
constexpr std::uint64_t kReadsPerFrame = 8;

// Whether a parsed script is a recording, with a seed and data lines; when not, says so on env.err.
bool IsRecording(const recordings::Script& script, const std::string& path, ReplayEnvironment& env);

// Replays o.script_path as a recording and prints one line of JSON on env.out, of a bounded size
// however many games were played: {"seed": S, "frames": F, "games": N, "best": B}, B the best
// game's Score or null when no game was started.
// Statuses: 0 verified; 2 not a recording, damaged, or made on other data; kTooLong; kGameFailed.
int Verify(const ReplayOptions& o, ReplayEnvironment& env);

}  // namespace ravonik::replay
