// Writes the mouse reads of a live game as a script, run-length coded, that replays the same game.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/mouse_source.h"
#include "platform/platform.h"
#include "recordings/data_lines.h"
#include "recordings/text_out.h"

namespace ravonik::recordings {

class ScriptRecorder {
 public:
  static constexpr std::string_view kToolComment =
      "Recorded by ravonik-replay: every mouse read of the game, as the game saw it.";

  // Writes the script's opening comment, its format line and its seed line at once.
  ScriptRecorder(TextOut& out, std::uint64_t seed, std::string_view comment = kToolComment);
  ScriptRecorder(std::ostream& out, std::uint64_t seed, std::string_view comment = kToolComment)
      : ScriptRecorder(std::make_unique<StreamTextOut>(out), seed, comment) {}

  // The data lines: each of the game's data files with its digest or as missing. Written before
  // the first read, at once, so that a recording cut short still names its files.
  void Data(const std::vector<DataDigest>& files);
  // One read as the game saw it: the button word, and the position in the driver's coordinates.
  void Read(MouseSample sample);
  // The game reset the driver or set its position: the next read starts a new `mouse` line, so
  // that a replay reports exactly the recorded position instead of the one the game set.
  void DriverChanged() { fresh_ = true; }
  // Writes the run still open. Further reads start a new run.
  void Finish();
  // The lines of the run still open, which Finish would write; a recording taken while the game
  // runs is what was written followed by these, without closing the run.
  std::string OpenRunLines() const;
  // A `shot` line before the next read.
  void Shot(std::string_view path);

  std::uint64_t reads() const { return reads_; }
  // The seed the script names, which the game it records must be played on.
  std::uint64_t seed() const { return seed_; }

 private:
  void CloseRun();

  ScriptRecorder(std::unique_ptr<TextOut> owned, std::uint64_t seed, std::string_view comment)
      : ScriptRecorder(*owned, seed, comment) {
    owned_ = std::move(owned);
  }

  std::unique_ptr<TextOut> owned_;
  TextOut& out_;
  std::uint64_t seed_;
  MouseSample run_sample_;
  std::uint64_t run_length_ = 0;
  bool fresh_ = true;
  std::uint64_t reads_ = 0;
};

// Hands the result of every mouse read the game makes to the recorder.
class RecordingObserver : public MouseCallObserver {
 public:
  explicit RecordingObserver(ScriptRecorder& recorder) : recorder_(recorder) {}
  void OnMouseCall(std::uint16_t function, const MouseRegisters& result) override;

 private:
  ScriptRecorder& recorder_;
};

}  // namespace ravonik::recordings
