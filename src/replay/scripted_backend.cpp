// The scripted pointer and the pacing of the waits.
#include "replay/scripted_backend.h"

#include "platform/program_end.h"
#include "race/race_frame.h"

namespace ravonik::replay {

PointerSample ScriptedBackend::ReadPointer() {
  inner_.ReadPointer();
  const std::optional<PointerSample> sample = NextScriptedSample(script_);
  if (!sample) {
    input_ended_ = true;
    EndProgram(kMouseInputEnded);
  }
  return *sample;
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

void ReplayObserver::OnFrameEnd(const Game& g, FlowState next) {
  ++frames;
  if (trace) trace->OnFrameEnd(g, next);
}

void ReplayObserver::OnEvent(const Game& g, FlowState event) {
  if (trace) trace->OnEvent(g, event);
  // The title and game-over waits poll without pause; paced, each scripted read there lasts a
  // frame period. The curtain, drawn after the GameOver event, paces itself.
  if (paced && event == FlowState::GameStart) paced->SetWaiting(false);
  if (paced && event == FlowState::GameOver) paced->SetWaiting(true);
}

}  // namespace ravonik::replay
