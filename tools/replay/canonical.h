// The replay tool's canonical mode: a recording rewritten in the one form that every spelling of
// the same game shares, with its cost in mouse reads.
#pragma once

#include <string>

#include "recordings/script.h"
#include "replay.h"

namespace ravonik::replay {

// The canonical form of a parsed recording: `format 2`, its seed, its data lines in their order,
// then its mouse commands as `mouse X Y B` and `reads N` lines, LF line ends, no comments and no
// shots. Runs of reads that report no move are joined, and a `mouse` line is written only where a
// step reports one, so that the form replays the very reads of the original and is its own
// canonical form.
std::string CanonicalText(const recordings::Script& script);

// Prints {"reads": N} (the recording's mouse reads, the most a number can say when it is more)
// on a line of its own, then the canonical form. Status 2 for a damaged script or one that is not
// a recording (no seed or no data lines), with the reason on env.err and nothing on env.out.
int PrintCanonical(const ReplayOptions& o, ReplayEnvironment& env);

}  // namespace ravonik::replay
