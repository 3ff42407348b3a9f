// The scripted pointer and the pacing of the waits.
#include "recordings/scripted_backend.h"

#include "race/race_frame.h"

namespace ravonik::recordings {

PointerSample ScriptedBackend::ReadPointer() {
  if (pace_ == Pace::kGame) inner_.ReadPointer();
  return pointer_.Read();
}

void ScriptedBackend::PollTurn() {
  if (!waiting_) {
    inner_.PollTurn();
    return;
  }
  const std::uint64_t now = inner_.NowMicroseconds();
  if (wait_deadline_ < now) wait_deadline_ = now;
  wait_deadline_ += kFramePeriodMicroseconds;
  inner_.SleepUntil(wait_deadline_);
}

}  // namespace ravonik::recordings
