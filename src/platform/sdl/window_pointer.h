// The pointer as the window's events leave it for the next read: the pixel under it, the held
// buttons, whether it moved, and the window's close button.
#pragma once

#include <cstdint>

#include "platform/driver_mouse.h"

namespace ravonik {

class WindowPointer {
 public:
  void Moved(ScreenPixel at) {
    if (at == sample_.at) return;
    sample_.at = at;
    sample_.moved = true;
    changed_ = true;
  }
  // The pointer arrived where the game's set position put it: not a move of the user's.
  void Warped(ScreenPixel at) { sample_.at = at; }
  void Button(std::uint8_t bit, bool down) {
    const std::uint16_t before = sample_.buttons;
    sample_.buttons = static_cast<std::uint16_t>(down ? (sample_.buttons | bit) : (sample_.buttons & ~bit));
    if (sample_.buttons != before) changed_ = true;
  }
  void Closed() {
    sample_.window_closed = true;
    changed_ = true;
  }

  // True when a read would report something different from the last read.
  bool ChangedSinceRead() const { return changed_; }

  // The buttons held at this moment: a press and release that both fall between two reads is
  // not seen.
  PointerSample Read() {
    const PointerSample now = sample_;
    sample_.moved = false;
    changed_ = false;
    return now;
  }

 private:
  PointerSample sample_;
  bool changed_ = false;
};

}  // namespace ravonik
