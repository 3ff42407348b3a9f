// Proving a recording's score: the replay tool's verify and canonical modes, each run as a process
// of its own in a box (sandbox.h) with limits on its CPU time, memory, frames and wall time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "verify_contract.h"

namespace ravonik::hall {

struct BoxRun;

// The wall clock's allowance for each CPU second of a verification: a busy machine shares its
// processors.
constexpr unsigned kWallSecondsPerCpuSecond = 2;

struct VerifierLimits {
  std::uint64_t max_frames = replay::kDefaultMaxFrames;
  unsigned cpu_seconds = replay::kDefaultVerifySeconds;
  unsigned wall_seconds = kWallSecondsPerCpuSecond * replay::kDefaultVerifySeconds;
  std::uint64_t memory_bytes = 512ull << 20;
};

struct Verdict {
  enum class Kind {
    kVerified,  // the replay ran to its end: `best` and `frames` hold what it gave
    kRefused,   // not a recording the hall takes: damaged, other data, no game, beyond the limits
    kFailed,    // the verifier crashed, ran out of memory, or could not be started
  };
  Kind kind = Kind::kFailed;
  std::optional<std::int64_t> best;
  std::int64_t frames = 0;
  std::string reason;
};

// A recording as the hall keeps it: the replay tool's canonical form of what was sent (the format
// line, the seed, the data lines and the mouse commands, LF line ends, nothing else), and what it
// will cost to replay, told before it is replayed.
struct Canonical {
  enum class Kind {
    kTaken,    // `recording` and `reads` hold the canonical form and its mouse reads
    kRefused,  // not a recording the hall takes: `reason` says why
    kFailed,   // the tool could not be run or crashed
  };
  Kind kind = Kind::kFailed;
  std::string recording;
  std::uint64_t reads = 0;
  std::string reason;
};

class Verifier {
 public:
  // `replay`: the replay tool; `data_dir`: the data files the hall serves; `scratch_dir`: where a
  // recording is put for the tool to read.
  Verifier(std::string replay, std::string data_dir, std::string scratch_dir, VerifierLimits limits);

  // The canonical form of a recording as sent (`ravonik-replay --canonical`): cheap beside a
  // replay, a 4 MB recording well within a second. The tool reads nothing but the recording.
  Canonical Canonicalize(const std::string& recording) const;
  // Replays a canonical recording (`ravonik-replay --verify`) with the hall's frame cap; its
  // answer is one short line however many games the recording holds.
  Verdict Verify(const std::string& recording) const;

 private:
  // Runs the tool in its box with these arguments before the path of the recording, put in a
  // scratch file for it, whose path goes to `scratch_path`; it may read that file, and the data
  // folder `with_data`. Its `err` is the reason line, with the scratch file called "recording".
  BoxRun RunTool(const std::vector<std::string>& mode, const std::string& recording, bool with_data,
                 unsigned cpu_seconds, unsigned wall_seconds, std::size_t max_out,
                 std::string* scratch_path = nullptr) const;

  std::string replay_, data_dir_, scratch_dir_;
  VerifierLimits limits_;
};

}  // namespace ravonik::hall
