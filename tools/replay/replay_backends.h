// The backends the replay tool runs the game on: headless with the tool's streams, and a decorator
// over a window backend that sends the game's text to the tool's streams.
#pragma once

#include <cstdint>
#include <ostream>

#include "platform/backend.h"
#include "platform/headless/headless_backend.h"
#include "platform/platform.h"
#include "recordings/pass_through_backend.h"

namespace ravonik::replay {

// Where the game's text goes: its standard output to `out`, its text console and the backend's
// diagnostics to `err`, byte for byte.
struct GameStreams {
  std::ostream& out;
  std::ostream& err;
};

// Writes the game's text to a stream; false when the stream has failed.
inline bool WriteText(std::ostream& stream, std::string_view text) {
  stream.write(text.data(), static_cast<std::streamsize>(text.size()));
  return static_cast<bool>(stream);
}

// The in-memory backend, silent, with the game's text sent to the tool's streams as it is written.
class ReplayHeadlessBackend : public HeadlessBackend {
 public:
  explicit ReplayHeadlessBackend(GameStreams streams);

  bool WriteConsole(std::string_view text) override { return WriteText(streams_.err, text); }
  void WriteStdout(std::string_view text) override { streams_.out.write(text.data(), text.size()); }
  void WriteDiagnostic(std::string_view text) override { streams_.err.write(text.data(), text.size()); }

 private:
  GameStreams streams_;
};

// Forwards every call to another backend, except the game's text, which goes to the tool's streams.
class ForwardingBackend : public recordings::PassThroughBackend {
 public:
  ForwardingBackend(Backend& inner, GameStreams streams) : PassThroughBackend(inner), streams_(streams) {}

  bool WriteConsole(std::string_view text) override { return WriteText(streams_.err, text); }
  void WriteStdout(std::string_view text) override { streams_.out.write(text.data(), text.size()); }
  void WriteDiagnostic(std::string_view text) override { streams_.err.write(text.data(), text.size()); }

 private:
  GameStreams streams_;
};

}  // namespace ravonik::replay
