// Run-length coding of recorded mouse reads into `mouse` and `reads` lines.
#include "replay/script_recorder.h"

#include "replay/script.h"

namespace ravonik::replay {

ScriptRecorder::ScriptRecorder(std::ostream& out, std::uint64_t seed, std::string_view comment) : out_(out) {
  // Each line of the comment becomes a comment line of the script.
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = comment.find('\n', start);
    out_ << "# " << comment.substr(start, end - start) << "\n";
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  out_ << "seed " << seed << "\n";
  out_.flush();
}

void ScriptRecorder::Data(const std::vector<DataDigest>& files) {
  for (const DataDigest& file : files) out_ << "data " << file.name << ' ' << DigestWord(file.sha256) << "\n";
  out_.flush();
}

void ScriptRecorder::Read(MouseSample sample) {
  // Only the three buttons the script can name exist; the game tests the low two bits alone.
  sample.buttons &= kLeftButton | kRightButton | kMiddleButton;
  ++reads_;
  if (!fresh_ && run_length_ > 0 && sample == run_sample_) {
    ++run_length_;
    return;
  }
  CloseRun();
  fresh_ = false;
  run_sample_ = sample;
  run_length_ = 1;
}

std::string ScriptRecorder::OpenRunLines() const {
  if (run_length_ == 0) return "";
  return "mouse " + std::to_string(run_sample_.x) + ' ' + std::to_string(run_sample_.y) + ' ' +
         ButtonLetters(run_sample_.buttons) + "\nreads " + std::to_string(run_length_) + "\n";
}

void ScriptRecorder::CloseRun() {
  if (run_length_ == 0) return;
  out_ << OpenRunLines();
  // A run is written as soon as it is closed, so a recording cut short keeps what came before.
  out_.flush();
  run_length_ = 0;
}

void ScriptRecorder::Shot(std::string_view path) {
  Finish();
  out_ << "shot " << path << "\n";
}

void ScriptRecorder::Finish() {
  CloseRun();
  fresh_ = true;
}

void RecordingObserver::OnMouseCall(std::uint16_t function, const MouseRegisters& result) {
  if (function == kMouseRead)
    recorder_.Read({result.bx, result.cx, result.dx});
  else if (function == kMouseReset || function == kMouseSetPosition)
    recorder_.DriverChanged();
}

}  // namespace ravonik::replay
