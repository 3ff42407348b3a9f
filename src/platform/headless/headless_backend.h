// The in-memory backend: no window, a scripted mouse, a virtual clock, recorded tones and text.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/mouse_source.h"

namespace ravonik {

// A queue of states, each answered for a number of reads.
class MouseQueue : public MouseSource {
 public:
  void Push(MouseSample sample, std::uint64_t reads);
  bool NextRead(MouseSample& sample, bool& moved) override;
  bool Empty() const { return steps_.empty(); }

 private:
  struct Step {
    MouseSample sample;
    std::uint64_t reads;
    bool started = false;
  };
  std::deque<Step> steps_;
};

struct ToneEvent {
  std::uint64_t microseconds;
  unsigned hertz;  // 0 for off
  bool operator==(const ToneEvent&) const = default;
};

class HeadlessBackend : public Backend {
 public:
  HeadlessBackend();

  // Test controls.
  MouseQueue& mouse() { return queue_; }
  void SetMouseSource(MouseSource* source) { pointer_.SetSource(source ? *source : queue_); }
  void FailDisplay(std::string reason) { display_failure_ = std::move(reason); }
  // Console writes fail once this many more have been taken (a closed or full terminal).
  void FailConsoleWrites(std::uint64_t after_writes = 0) { console_writes_left_ = after_writes; }
  void SetTimeOfDay(TimeOfDay t) { time_of_day_ = t; }
  void RequestBreak() { break_requested_ = true; }
  // Requests a break once this many more mouse reads have been answered.
  void RequestBreakAfterReads(std::uint64_t reads) { break_after_reads_ = reads; }

  // What the run produced.
  const std::string& console() const { return console_; }
  const std::string& stdout_text() const { return stdout_; }
  const std::string& diagnostics() const { return diagnostics_; }
  const std::vector<ToneEvent>& tones() const { return tones_; }
  bool display_open() const { return display_open_; }
  int display_opens() const { return display_opens_; }
  std::uint64_t shows() const { return shows_; }
  std::uint64_t mouse_reads() const { return mouse_reads_; }
  bool input_ended() const { return pointer_.ended(); }
  std::optional<unsigned> tone() const { return tone_; }
  void set_record_tones(bool on) { record_tones_ = on; }

  // Backend.
  DisplayOpenResult OpenDisplay() override;
  void CloseDisplay() override;
  void Show(Display& display) override;
  PointerSample ReadPointer() override;
  void PollTurn() override {}
  void ToneOn(unsigned hertz) override;
  void ToneOff() override;
  std::uint64_t NowMicroseconds() override { return now_; }
  void SleepUntil(std::uint64_t microseconds) override;
  TimeOfDay LocalTimeOfDay() override { return time_of_day_; }
  bool WriteConsole(std::string_view text) override;
  void WriteStdout(std::string_view text) override { stdout_.append(text); }
  void WriteDiagnostic(std::string_view text) override { diagnostics_.append(text); }
  bool BreakRequested() override { return break_requested_; }

 private:
  MouseQueue queue_;
  ScriptedPointer pointer_{queue_};
  std::optional<std::string> display_failure_;
  TimeOfDay time_of_day_{12, 34, 56, 78};
  bool break_requested_ = false;
  std::optional<std::uint64_t> break_after_reads_;
  std::string console_, stdout_, diagnostics_;
  std::vector<ToneEvent> tones_;
  std::optional<unsigned> tone_;
  bool record_tones_ = true;
  bool display_open_ = false;
  int display_opens_ = 0;
  std::uint64_t shows_ = 0;
  std::optional<std::uint64_t> console_writes_left_;
  std::uint64_t mouse_reads_ = 0;
  std::uint64_t now_ = 0;
};

}  // namespace ravonik
