// The in-memory backend's mouse script, virtual clock and recordings.
#include "platform/headless/headless_backend.h"

namespace ravonik {

// Plays queued mouse states and stands in for the screen, speaker, console and clock with
// counters, buffers and a number. Time moves only when SleepUntil is called, so tone events carry
// repeatable times. Each pointer read consumes one read of the current source and can also trigger
// a scheduled break.
void MouseQueue::Push(MouseSample sample, std::uint64_t reads) {
  if (reads > 0) steps_.push_back({sample, reads});
}

bool MouseQueue::NextRead(MouseSample& sample, bool& moved) {
  if (steps_.empty()) return false;
  Step& step = steps_.front();
  // True only on a step's first read, even when its position equals the previous step's.
  moved = !step.started;
  step.started = true;
  sample = step.sample;
  // Push drops steps of zero reads, so this count cannot wrap below zero.
  if (--step.reads == 0) steps_.pop_front();
  return true;
}

HeadlessBackend::HeadlessBackend() = default;

DisplayOpenResult HeadlessBackend::OpenDisplay() {
  if (display_failure_) return {false, *display_failure_};
  display_open_ = true;
  ++display_opens_;
  return {true, ""};
}

void HeadlessBackend::CloseDisplay() {
  display_open_ = false;
}

void HeadlessBackend::Show(Display&) {
  ++shows_;
}

PointerSample HeadlessBackend::ReadPointer() {
  const PointerSample sample = pointer_.Read();
  ++mouse_reads_;
  // With a count of 2, the second read raises the break but still returns its sample.
  if (break_after_reads_ && --*break_after_reads_ == 0) break_requested_ = true;
  return sample;
}

bool HeadlessBackend::WriteConsole(std::string_view text) {
  if (console_writes_left_ && (*console_writes_left_)-- == 0) {
    // The test above has just wrapped the count past zero; putting it back makes every later write
    // fail too.
    console_writes_left_ = 0;
    return false;
  }
  console_.append(text);
  return true;
}

void HeadlessBackend::ToneOn(unsigned hertz) {
  tone_ = hertz;
  if (record_tones_) tones_.push_back({now_, hertz});
}

void HeadlessBackend::ToneOff() {
  tone_.reset();
  if (record_tones_) tones_.push_back({now_, 0});
}

void HeadlessBackend::SleepUntil(std::uint64_t microseconds) {
  // A deadline already passed leaves the clock alone, so time never runs backwards.
  if (microseconds > now_) now_ = microseconds;
}

}  // namespace ravonik
