// The canonical mode: a recording read with the game's own script reader and written back in its
// one form, so that comments, line ends, spacing and shots do not make another recording of it.
#include "canonical.h"

#include <limits>

#include "verify.h"

namespace ravonik::replay {

using recordings::Script;
using recordings::ScriptStep;

namespace {

// The largest count a script line may hold, as its reader allows.
constexpr std::uint64_t kMaxCount = std::numeric_limits<std::uint64_t>::max() / 8;

}  // namespace

std::string CanonicalText(const Script& script) {
  std::string s = "format " + std::to_string(recordings::kRecordingFormat) + "\n";
  if (script.seed) s += "seed " + std::to_string(*script.seed) + "\n";
  for (const recordings::DataDigest& d : script.data)
    s += "data " + d.name + " " + recordings::DigestWord(d.sha256) + "\n";
  // One run of reads waiting to be written: its sample, whether its first read reports a move, and
  // its count. A run without a move takes in the next one when the count still fits a line.
  const ScriptStep* run = nullptr;
  std::uint64_t reads = 0;
  const auto write_run = [&] {
    if (!run) return;
    if (run->moved)
      s += "mouse " + std::to_string(run->sample.x) + " " + std::to_string(run->sample.y) + " " +
           recordings::ButtonLetters(run->sample.buttons) + "\n";
    s += "reads " + std::to_string(reads) + "\n";
  };
  for (const ScriptStep& step : script.steps) {
    if (step.kind != ScriptStep::Kind::kHold) continue;
    if (run && !step.moved && step.sample == run->sample && reads <= kMaxCount - step.reads) {
      reads += step.reads;
      continue;
    }
    write_run();
    run = &step;
    reads = step.reads;
  }
  write_run();
  return s;
}

int PrintCanonical(const ReplayOptions& o, ReplayEnvironment& env) {
  const std::optional<Script> loaded = LoadScript(o.script_path, env);
  if (!loaded || !IsRecording(*loaded, o.script_path, env)) return kUsageError;
  env.out << "{\"reads\": " << loaded->TotalReads() << "}\n" << CanonicalText(*loaded);
  env.out.flush();
  return env.out ? 0 : kToolFailure;
}

}  // namespace ravonik::replay
