// What `ravonik-replay --verify` and the hall that runs it both hold to: the limits on a recording,
// the statuses, and the words of the verdict's line of JSON. Plain constants, nothing of the game,
// so that the hall may include it and still reach recordings only through the tool.
#pragma once

#include <cstdint>

namespace ravonik::replay {

// The default frame cap: three hours of racing at the game's hundred frames a second.
constexpr std::uint64_t kDefaultMaxFrames = 1'080'000;
// A wait polls the mouse about once a frame period while the player is idle, more often while the
// pointer moves; a recording may answer this many mouse reads per allowed frame.
constexpr std::uint64_t kReadsPerFrame = 8;
// The CPU seconds the hall lets one verification take by default.
constexpr unsigned kDefaultVerifySeconds = 20;

// The verify mode's statuses beside 0, kept for people and scripts; the hall reads the verdict.
// Not a recording, damaged, or made on other data.
constexpr int kNotARecording = 2;
// More than the frame cap allows.
constexpr int kTooLong = 3;
// The game itself stopped with a run-time error during the replay: no verdict is given.
constexpr int kGameFailed = 4;

// The verdict's one line of JSON: {"verdict": "taken", "seed": S, "frames": F, "games": N,
// "best": B} with B null when no game was started, or {"verdict": "refused", "reason": R} with R
// the line the tool wrote on standard error, without its name.
namespace verdict {
constexpr const char* kVerdict = "verdict";
constexpr const char* kTaken = "taken";
constexpr const char* kRefused = "refused";
constexpr const char* kReason = "reason";
constexpr const char* kSeed = "seed";
constexpr const char* kFrames = "frames";
constexpr const char* kGames = "games";
constexpr const char* kBest = "best";
}  // namespace verdict

}  // namespace ravonik::replay
