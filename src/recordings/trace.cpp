// Trace lines built with plain character conversions: the trace of a long game must not slow it.
#include "recordings/trace.h"

#include <charconv>

namespace ravonik::recordings {
namespace {

// Each observer call turns the game's state into one JSON line, which Append ends and gathers in
// buffer_, so lines keep the order of the calls. Flush passes the buffer on once it reaches 65536
// bytes, after each line with write_through_, or when the writer is destroyed.
constexpr std::size_t kFlushBytes = 1 << 16;

void Put(std::string& s, long long v) {
  // The longest value, -9223372036854775808, takes 20 characters, so the conversion cannot fail;
  // to_chars adds no terminating zero, so result.ptr marks the end.
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, v);
  s.append(digits, result.ptr);
}

// The leading comma requires an earlier member in the object; the name is not escaped.
void Field(std::string& s, const char* name, long long v) {
  s += ", \"";
  s += name;
  s += "\": ";
  Put(s, v);
}

void Flag(std::string& s, const char* name, bool v) {
  s += ", \"";
  s += name;
  s += "\": ";
  s += v ? "true" : "false";
}

// Y comes first: X 5 and Y 7 give [7, 5].
void Place(std::string& s, const RaceObject& o) {
  s += '[';
  Put(s, o.Y);
  s += ", ";
  Put(s, o.X);
  s += ']';
}

}  // namespace

std::string FrameLine(const Game& g, FlowState next) {
  std::string s;
  s.reserve(320);
  s += "{\"frame\": ";
  Put(s, static_cast<long long>(g.race_frames));
  Field(s, "Gear", g.Gear);
  Field(s, "Score", g.Score);
  Field(s, "Clock", g.Clock);
  Field(s, "UsedLives", g.UsedLives);
  Field(s, "PlayerX", g.PlayerX);
  Field(s, "PreviousX", g.PreviousX);
  Field(s, "EdgeIndex", g.EdgeIndex);
  Field(s, "ShownGear", g.ShownGear);
  Flag(s, "BonusHidden", g.BonusHidden);
  Flag(s, "BonusCollected", g.images.BonusImage == g.images.BlankImage);
  s += ", \"Traffic\": [";
  // Traffic is traced from index 1; element 0 is left out.
  for (int i = 1; i <= 3; ++i) {
    if (i > 1) s += ", ";
    Place(s, g.Traffic[i]);
  }
  s += "], \"Bonus\": ";
  Place(s, g.Bonus);
  s += ", \"Obstacle\": ";
  Place(s, g.Obstacle);
  s += ", \"next\": \"";
  s += FlowStateName(next);
  s += "\"}";
  return s;
}

std::string EventLine(const Game& g, FlowState event) {
  std::string s = "{\"frame\": ";
  Put(s, static_cast<long long>(g.race_frames));
  s += ", \"event\": \"";
  s += FlowStateName(event);
  s += "\"}";
  return s;
}

void TraceWriter::OnFrameEnd(const Game& g, FlowState next) {
  Append(FrameLine(g, next));
}

void TraceWriter::OnEvent(const Game& g, FlowState event) {
  Append(EventLine(g, event));
}

void TraceWriter::Append(std::string&& line) {
  buffer_ += line;
  buffer_ += '\n';
  if (write_through_ || buffer_.size() >= kFlushBytes) Flush();
}

void TraceWriter::Flush() {
  if (buffer_.empty()) return;
  out_.Write(buffer_);
  // Without write-through, out_ is left to flush in its own time.
  if (write_through_) out_.Flush();
  buffer_.clear();
}

}  // namespace ravonik::recordings
