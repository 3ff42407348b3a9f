// Where a recording or a trace is written: a standard stream natively, memory in the page, which
// thus carries no stream library.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

namespace ravonik::recordings {

class TextOut {
 public:
  virtual ~TextOut() = default;
  virtual void Write(std::string_view text) = 0;
  // Hands what was written on at once (a file's buffer to the disk).
  virtual void Flush() {}
};

// Text kept in memory.
class StringTextOut : public TextOut {
 public:
  void Write(std::string_view text) override { text_.append(text); }
  const std::string& text() const { return text_; }
  void Clear() { text_.clear(); }

 private:
  std::string text_;
};

// Text handed to a standard stream, whose state tells of a failed write.
class StreamTextOut : public TextOut {
 public:
  explicit StreamTextOut(std::ostream& out) : out_(out) {}
  void Write(std::string_view text) override {
    out_.write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  void Flush() override { out_.flush(); }

 private:
  std::ostream& out_;
};

}  // namespace ravonik::recordings
