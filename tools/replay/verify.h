// The replay tool's verify mode: a recording replayed headless on its own data files, and what its
// games scored, as one JSON object.
#pragma once

#include <cstdint>
#include <string>

#include "replay.h"
#include "verify_contract.h"

namespace ravonik::replay {

// Whether a parsed script is a recording, with a seed and data lines; when not, says so on env.err.
bool IsRecording(const recordings::Script& script, const std::string& path, ReplayEnvironment& env);

// Replays o.script_path as a recording and prints its verdict as one line of JSON on env.out, of a
// bounded size however many games were played (verify_contract.h): taken, with B the best game's
// Score or null when no game was started, or refused with the reason also written on env.err.
// Statuses: 0 taken; kNotARecording and kTooLong refused; kGameFailed, with no verdict.
int Verify(const ReplayOptions& o, ReplayEnvironment& env);

}  // namespace ravonik::replay
