// Mouse reads answered from a source other than a real pointer: a script, a recording, a test.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/backend.h"

namespace ravonik {

// What a scripted read reports: the button word and the position in the driver's coordinates.
struct MouseSample {
  std::uint16_t buttons = 0;
  std::uint16_t x = 0, y = 0;
  bool operator==(const MouseSample&) const = default;
};

// The exit status of a run whose scripted mouse input ran out before the game ended.
constexpr int kMouseInputEnded = 124;

// Where scripted mouse reads come from. Each call answers one read of function 3; returning
// false means the input has run out. `moved` is true when the mouse moved since the last read,
// which cancels a position set by the game.
class MouseSource {
 public:
  virtual ~MouseSource() = default;
  virtual bool NextRead(MouseSample& sample, bool& moved) = 0;
};

// The next read of a script as the pointer's sample; nothing once the script has run out.
std::optional<PointerSample> NextScriptedSample(MouseSource& source);

// A pointer played from a source of reads, the one way a backend is driven by a script: each read
// is the source's next, and when the source has run out the program ends with kMouseInputEnded.
class ScriptedPointer {
 public:
  explicit ScriptedPointer(MouseSource& source) : source_(&source) {}

  void SetSource(MouseSource& source) { source_ = &source; }
  PointerSample Read();
  // Whether a read found the source run out.
  bool ended() const { return ended_; }

 private:
  MouseSource* source_;
  bool ended_ = false;
};

}  // namespace ravonik
