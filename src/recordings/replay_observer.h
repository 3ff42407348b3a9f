// The observer of a replayed game: its trace, its count of race frames, and the pacing of its waits.
#pragma once

#include <cstdint>

#include "race/game.h"
#include "recordings/scripted_backend.h"
#include "recordings/trace.h"

namespace ravonik::recordings {

// Watches a replayed game: the trace, the count of race frames, and the waits a scripted backend
// paces.
class ReplayObserver : public GameObserver {
 public:
  TraceWriter* trace = nullptr;
  ScriptedBackend* paced = nullptr;
  std::uint64_t frames = 0;

  void OnFrameEnd(const Game& g, FlowState next) override;
  void OnEvent(const Game& g, FlowState event) override;
};

}  // namespace ravonik::recordings
