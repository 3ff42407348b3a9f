// The replay trace: one JSON line per race frame and per game-flow event, in the order they happen.
#pragma once

#include <memory>
#include <ostream>
#include <string>

#include "race/flow_names.h"
#include "race/game.h"
#include "recordings/text_out.h"

namespace ravonik::recordings {

// The trace line of a frame's end, without its line end.
std::string FrameLine(const Game& g, FlowState next);
// The trace line of an event, without its line end.
std::string EventLine(const Game& g, FlowState event);

class TraceWriter : public GameObserver {
 public:
  // Lines are gathered and handed to the stream in large pieces; with `write_through`, each line
  // goes to the stream, flushed, as it comes, so that a run cut short in the middle (the window's
  // display gone) keeps every line written until then.
  explicit TraceWriter(TextOut& out, bool write_through = false) : out_(out), write_through_(write_through) {}
  explicit TraceWriter(std::ostream& out, bool write_through = false)
      : owned_(std::make_unique<StreamTextOut>(out)), out_(*owned_), write_through_(write_through) {}
  ~TraceWriter() override { Flush(); }
  TraceWriter(const TraceWriter&) = delete;
  TraceWriter& operator=(const TraceWriter&) = delete;

  void OnFrameEnd(const Game& g, FlowState next) override;
  void OnEvent(const Game& g, FlowState event) override;
  // Hands the buffered lines to the stream.
  void Flush();

 private:
  void Append(std::string&& line);

  std::unique_ptr<TextOut> owned_;
  TextOut& out_;
  bool write_through_;
  std::string buffer_;
};

}  // namespace ravonik::recordings
