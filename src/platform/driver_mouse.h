// The mouse driver the game calls through its register record: reset, read and set position over
// the pointer a backend reports, in the driver's 640x200 coordinates.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/window_geometry.h"

namespace ravonik {

// The mouse driver's register record: ten 16-bit words, AX to the flags.
struct MouseRegisters {
  std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0, bp = 0, si = 0, di = 0, ds = 0, es = 0, flags = 0;
};

// The mouse driver functions the game uses.
enum MouseFunction : std::uint16_t { kMouseReset = 0, kMouseRead = 3, kMouseSetPosition = 4 };

// Bits of the driver's button word.
inline constexpr std::uint8_t kLeftButton = 1, kRightButton = 2, kMiddleButton = 4;

// The driver's vertical range after its reset: screen rows 0..479 are reported as row * 200 / 480.
inline constexpr int kDriverRows = 200;

// A position as the driver reports it: column 0..639, Y 0..199.
struct DriverPoint {
  std::uint16_t x = 0, y = 0;
  bool operator==(const DriverPoint&) const = default;
};

// The driver's position of a screen pixel, and the first screen pixel the driver reports as a
// position; the two are exact inverses over the whole 16-bit range, so a pointer that reports
// pixels beyond the screen still reaches every position.
DriverPoint PixelToDriver(ScreenPixel at);
ScreenPixel DriverToPixel(DriverPoint at);

// What a backend reports of its pointer at a read.
struct PointerSample {
  ScreenPixel at;              // the screen pixel under the pointer
  std::uint16_t buttons = 0;   // held buttons: kLeftButton, kRightButton, kMiddleButton
  bool moved = false;          // the pointer moved since the previous read
  bool window_closed = false;  // the window's close button was used
  bool operator==(const PointerSample&) const = default;
};

class DriverMouse {
 public:
  // Function 0: forgets a set position and answers "installed, three buttons".
  void Reset(MouseRegisters& regs);
  // Function 4: the next reads report exactly this position, until the pointer moves.
  void SetPosition(std::uint16_t x, std::uint16_t y);
  // Function 3: the buttons held at this moment and the position. A closed window reads as the
  // right button alone, so that each of the game's waits leaves through its own quit path.
  void Read(const PointerSample& pointer, MouseRegisters& regs);

 private:
  std::optional<DriverPoint> set_position_;
};

}  // namespace ravonik
