// The replayed game's trace, frame count and paced waits.
#include "recordings/replay_observer.h"

namespace ravonik::recordings {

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

}  // namespace ravonik::recordings
