// The scripted window's mouse and pacing of the waits.
#include "replay_backends.h"

#include "platform/program_end.h"
#include "race/race_frame.h"

namespace ravonik::replay {

ReplayHeadlessBackend::ReplayHeadlessBackend(GameStreams streams) : streams_(streams) {
  // No sound in memory, and a long game must not pile up a list of tones nobody reads.
  set_record_tones(false);
}

ScriptedWindowBackend::ScriptedWindowBackend(Backend& window, GameStreams streams, MouseSource& script)
    : ForwardingBackend(window, streams), script_(script) {}

PointerSample ScriptedWindowBackend::ReadPointer() {
  inner_.ReadPointer();
  const std::optional<PointerSample> sample = NextScriptedSample(script_);
  if (!sample) {
    input_ended_ = true;
    EndProgram(kMouseInputEnded);
  }
  return *sample;
}

void ScriptedWindowBackend::PollTurn() {
  if (!waiting_) {
    inner_.PollTurn();
    return;
  }
  const std::uint64_t now = inner_.NowMicroseconds();
  if (wait_deadline_ < now) wait_deadline_ = now;
  wait_deadline_ += kFramePeriodMicroseconds;
  inner_.SleepUntil(wait_deadline_);
}

}  // namespace ravonik::replay
