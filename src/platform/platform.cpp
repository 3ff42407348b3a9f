// The platform services over a backend: pacing, break handling, image memory and seeding.
#include "platform/platform.h"

#include <new>

#include "platform/program_end.h"

namespace ravonik {

Platform::Platform(Backend& backend, FileSystem& files, PlatformOptions options)
    : backend_(backend), files_(files), options_(options), display_(*this) {}

void Platform::CheckBreak() {
  if (!backend_.BreakRequested()) return;
  if (display_.IsOpen()) display_.CloseGraph();
  backend_.WriteConsole("^C\r\n");
  EndProgram(255);
}

void Platform::MouseInterrupt(MouseRegisters& regs) {
  CheckBreak();
  backend_.MouseCall(regs);
}

void Platform::Pause(unsigned milliseconds) {
  CheckBreak();
  if (display_.IsOpen()) backend_.Present(display_);
  backend_.SleepUntil(backend_.NowMicroseconds() + std::uint64_t{milliseconds} * 1000);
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
  if (hold_deadline_ < now) hold_deadline_ = now;  // late: no catching up
  if (display_.IsOpen()) backend_.Present(display_);
  backend_.SleepUntil(hold_deadline_);
}

void Platform::Randomize() {
  if (options_.seed) {
    random_.Seed(*options_.seed);
    return;
  }
  random_.Seed(TimeOfDaySeed(backend_.LocalTimeOfDay()));
}

void Platform::WriteConsole(std::string_view text) {
  CheckBreak();
  backend_.WriteConsole(text);
}

std::uint8_t* Platform::AllocateImage(std::size_t bytes) {
  if (bytes > options_.image_memory_limit - image_memory_used_) return nullptr;
  std::unique_ptr<std::uint8_t[]> block(new (std::nothrow) std::uint8_t[bytes]());
  if (!block) return nullptr;
  image_memory_used_ += bytes;
  images_.push_back(std::move(block));
  return images_.back().get();
}

}  // namespace ravonik
