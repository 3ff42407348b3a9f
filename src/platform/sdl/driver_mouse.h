// The mouse driver as the window's events keep it: held buttons, the pointer's position, a
// position the game set, and the window's close button.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/backend.h"
#include "platform/sdl/window_geometry.h"

namespace ravonik {

// Button bits of the driver's button word.
inline constexpr std::uint8_t kDriverLeft = 1, kDriverRight = 2, kDriverMiddle = 4;

class DriverMouse {
 public:
  // What the window saw.
  void Moved(DriverPoint at);
  // The pointer arrived where the driver moved it for a set position; that position stays.
  void Warped(DriverPoint at) { position_ = at; }
  void Button(std::uint8_t bit, bool down);
  // The window's close button: from now on every read reports the right button held, alone,
  // so that each of the game's waits leaves through its own quit path.
  void CloseRequested();
  bool close_requested() const { return close_requested_; }

  // True when a read would report something different from the last read.
  bool ChangedSinceRead() const { return changed_; }

  // The driver functions. A read reports the buttons held at that moment: a press and release
  // that both fall between two reads is not seen.
  void Reset(MouseRegisters& regs);
  // The next reads report exactly this position, until the pointer moves elsewhere.
  void SetPosition(std::uint16_t x, std::uint16_t y);
  void Read(MouseRegisters& regs);

 private:
  std::uint8_t held_ = 0;
  DriverPoint position_;
  std::optional<DriverPoint> set_position_;
  bool close_requested_ = false;
  bool changed_ = false;
};

}  // namespace ravonik
