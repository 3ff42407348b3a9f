// The scripted window's mouse and pacing of the waits, and the recording of a live mouse.
#include "replay_backends.h"

#include "race/race_frame.h"

namespace ravonik::replay {

ReplayHeadlessBackend::ReplayHeadlessBackend(GameStreams streams) : streams_(streams) {
  // No sound in memory, and a long game must not pile up a list of tones nobody reads.
  set_record_tones(false);
}

ScriptedWindowBackend::ScriptedWindowBackend(Backend& window, GameStreams streams, MouseSource& script)
    : ForwardingBackend(window, streams) {
  scripted_.SetMouseSource(&script);
}

void ScriptedWindowBackend::MouseCall(MouseRegisters& regs) {
  MouseRegisters window_regs = regs;
  inner_.MouseCall(window_regs);
  if (regs.ax == kMouseRead && waiting_) {
    const std::uint64_t now = inner_.NowMicroseconds();
    if (wait_deadline_ < now) wait_deadline_ = now;
    wait_deadline_ += kFramePeriodMicroseconds;
    if (waiting_display_) inner_.Present(*waiting_display_);
    inner_.SleepUntil(wait_deadline_);
  }
  scripted_.MouseCall(regs);
}

void RecordingBackend::MouseCall(MouseRegisters& regs) {
  const std::uint16_t function = regs.ax;
  inner_.MouseCall(regs);
  if (function == kMouseRead)
    recorder_.Read({regs.bx, regs.cx, regs.dx});
  else if (function == kMouseReset || function == kMouseSetPosition)
    recorder_.DriverChanged();
}

}  // namespace ravonik::replay
