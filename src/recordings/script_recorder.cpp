// Run-length coding of recorded mouse reads into `mouse` and `reads` lines.
#include "recordings/script_recorder.h"

#include "recordings/script.h"

namespace ravonik::recordings {

ScriptRecorder::ScriptRecorder(TextOut& out, std::uint64_t seed, std::string_view comment)
    : out_(out), seed_(seed) {
  // Each line of the comment becomes a comment line of the script.
  std::string opening;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = comment.find('\n', start);
    opening += "# ";
    opening += comment.substr(start, end - start);
    opening += '\n';
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  out_.Write(opening + "format " + std::to_string(kRecordingFormat) + "\nseed " + std::to_string(seed) +
             "\n");
  out_.Flush();
}

void ScriptRecorder::Data(const std::vector<DataDigest>& files) {
  for (const DataDigest& file : files) out_.Write("data " + file.name + ' ' + DigestWord(file.sha256) + "\n");
  out_.Flush();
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
  out_.Write(OpenRunLines());
  // A run is written as soon as it is closed, so a recording cut short keeps what came before.
  out_.Flush();
  run_length_ = 0;
}

void ScriptRecorder::Shot(std::string_view path) {
  Finish();
  out_.Write("shot " + std::string(path) + "\n");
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

}  // namespace ravonik::recordings
