// A window or a page whose pointer a script drives, at the game's pace.
#pragma once

#include <cstdint>

#include "platform/mouse_source.h"
#include "recordings/pass_through_backend.h"

namespace ravonik::recordings {

// A window or a page whose pointer is played from a script. Its own pointer is still read, so it
// keeps handling its events, but the game sees only the script's samples; when the script runs
// out, the program ends with kMouseInputEnded.
class ScriptedBackend : public PassThroughBackend {
 public:
  ScriptedBackend(Backend& inner, MouseSource& script) : PassThroughBackend(inner), pointer_(script) {}

  // While the game waits for a button (title, game over), every polling turn lasts one frame
  // period and shows the screen, so that a script's reads there give the waits a length to watch.
  void SetWaiting(bool waiting) { waiting_ = waiting; }

  PointerSample ReadPointer() override;
  void PollTurn() override;
  bool input_ended() const { return pointer_.ended(); }

 private:
  ScriptedPointer pointer_;
  bool waiting_ = false;
  std::uint64_t wait_deadline_ = 0;
};

}  // namespace ravonik::recordings
