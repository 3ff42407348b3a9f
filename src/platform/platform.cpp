// The platform services over a backend: the mouse driver, when the screen is shown, pacing, break
// handling, image memory and seeding.
#include "platform/platform.h"

#include <new>

#include "platform/program_end.h"

namespace ravonik {

// Passes the game's requests to one backend and adds the rules around them: a break request ends
// the program by an exception, and the open screen is shown before each wait and during mouse
// polling. Reads raise a shared counter that waits clear, which is how polling is told apart.
// Holds carry their deadline from one call to the next.
Platform::Platform(Backend& backend, FileSystem& files, PlatformOptions options)
    : backend_(backend), files_(files), options_(options), display_(*this) {}

void Platform::CheckBreak() {
  if (!backend_.BreakRequested()) return;
  if (display_.IsOpen()) display_.CloseGraph();
  // Goes straight to the backend, since this class's own WriteConsole calls CheckBreak and would
  // recurse.
  backend_.WriteConsole("^C\r\n");
  EndProgram(255);
}

void Platform::MouseInterrupt(MouseRegisters& regs) {
  CheckBreak();
  const std::uint16_t function = regs.ax;
  switch (function) {
    case kMouseReset:
      mouse_.Reset(regs);
      break;
    case kMouseSetPosition:
      mouse_.SetPosition(regs.cx, regs.dx);
      backend_.MovePointer(DriverToPixel({regs.cx, regs.dx}));
      break;
    case kMouseRead:
      // After a wait, reads 1 and 2 go straight through; read 3 and later ones show the screen
      // first.
      if (++reads_since_wait_ > kReadsBetweenWaits) {
        ShowScreen();
        backend_.PollTurn();
      }
      mouse_.Read(backend_.ReadPointer(), regs);
      break;
    default:
      return;
  }
  for (MouseCallObserver* o : options_.mouse_observers) o->OnMouseCall(function, regs);
}

void Platform::ShowScreen() {
  if (display_.IsOpen()) backend_.Show(display_);
}

void Platform::WaitUntil(std::uint64_t microseconds, WaitFor until) {
  ShowScreen();
  if (until == WaitFor::kFrame)
    backend_.SleepUntilFrame(microseconds);
  else
    backend_.SleepUntil(microseconds);
  reads_since_wait_ = 0;
}

void Platform::Pause(unsigned milliseconds) {
  CheckBreak();
  WaitUntil(backend_.NowMicroseconds() + std::uint64_t{milliseconds} * 1000);
  CheckBreak();
}

void Platform::Hold(std::uint64_t period_microseconds) {
  CheckBreak();
  const std::uint64_t now = backend_.NowMicroseconds();
  if (!hold_started_) {
    hold_started_ = true;
    hold_deadline_ = now;
  }
  hold_deadline_ += period_microseconds;
  // With a deadline of 1000 and a period of 500, a call at 1200 waits until 1500; a call at 1700
  // moves the deadline to 1700, so the next is 2200.
  if (hold_deadline_ < now) hold_deadline_ = now;  // late: no catching up
  WaitUntil(hold_deadline_, WaitFor::kFrame);
}

void Platform::Randomize() {
  if (options_.seed) {
    random_.Seed(*options_.seed);
    return;
  }
  random_.Seed(TimeOfDaySeed(backend_.LocalTimeOfDay()));
}

bool Platform::WriteConsole(std::string_view text) {
  CheckBreak();
  return backend_.WriteConsole(text);
}

std::uint8_t* Platform::AllocateImage(std::size_t bytes) {
  // The used total never exceeds the limit, so this subtraction cannot wrap, while adding a huge
  // request to the total could.
  if (bytes > options_.image_memory_limit - image_memory_used_) return nullptr;
  std::unique_ptr<std::uint8_t[]> block(new (std::nothrow) std::uint8_t[bytes]());
  if (!block) return nullptr;
  image_memory_used_ += bytes;
  images_.push_back(std::move(block));
  return images_.back().get();
}

}  // namespace ravonik
