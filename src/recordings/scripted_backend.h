// A backend whose pointer a script drives: a window or a page at the game's pace, or the in-memory
// backend as fast as the game goes.
#pragma once

#include <cstdint>

#include "platform/mouse_source.h"
#include "recordings/pass_through_backend.h"

namespace ravonik::recordings {

// How a script's reads meet the game's time.
enum class Pace {
  // A window or the page: its own pointer is still read, so that it keeps handling its events,
  // and while the game waits for a button every polling turn lasts a frame period.
  kGame,
  // The in-memory backend: it has no pointer of its own to read and nothing waits.
  kHeadless,
};

// A backend whose pointer is played from a script: the game sees only the script's samples; when
// the script runs out, the program ends with kMouseInputEnded.
class ScriptedBackend : public PassThroughBackend {
 public:
  // The game opens at its title, a wait for a button.
  ScriptedBackend(Backend& inner, MouseSource& script, Pace pace)
      : PassThroughBackend(inner), pointer_(script), pace_(pace), waiting_(pace == Pace::kGame) {}

  // Whether the game waits for a button (the title, game over) rather than races. At the game's
  // pace every polling turn of a wait lasts one frame period and shows the screen, so that a
  // script's reads there give the waits a length to watch.
  void SetWaiting(bool waiting) { waiting_ = pace_ == Pace::kGame && waiting; }

  PointerSample ReadPointer() override;
  void PollTurn() override;
  bool input_ended() const { return pointer_.ended(); }

 private:
  ScriptedPointer pointer_;
  Pace pace_;
  bool waiting_;
  std::uint64_t wait_deadline_ = 0;
};

}  // namespace ravonik::recordings
