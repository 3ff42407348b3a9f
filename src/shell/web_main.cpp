// The page's entry point: the browser backend, the page's data files, and the program, recorded
// as it is played so that the page can save the game, and traced when the page asks.
#include <emscripten/emscripten.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/platform.h"
#include "platform/random.h"
#include "platform/web/web_backend.h"
#include "replay/data_lines.h"
#include "replay/script_recorder.h"
#include "replay/trace.h"
#include "shell/program.h"

// The page's side (web_library.js): the digests it took of the data files with Web Crypto, and
// whether it wants the trace.
extern "C" {
int ravonik_data_sha256(const char* name, char* hex);
int ravonik_trace_wanted();
}

namespace ravonik {
namespace {

// What the page keeps of its run. It lives on after the program has ended, so that the page can
// still save the recording then.
struct PageRecording {
  std::ostringstream script;
  std::optional<replay::ScriptRecorder> recorder;
  std::ostringstream trace_lines;
  std::optional<replay::TraceWriter> trace;
  std::string text;  // the last text handed to the page
};

PageRecording& Recording() {
  static PageRecording recording;
  return recording;
}

// The data lines from the page's digests; none when the page could not take them (a browser
// without Web Crypto outside a secure origin).
std::optional<std::vector<replay::DataDigest>> PageDataDigests() {
  std::vector<replay::DataDigest> files;
  for (const char* name : replay::kDataFileNames) {
    char hex[65] = {};
    const int found = ravonik_data_sha256(name, hex);
    if (found < 0) return std::nullopt;
    files.push_back({name, found ? std::optional<std::string>(hex) : std::nullopt});
  }
  return files;
}

// Both watchers of the mouse driver's calls: the page's probe and the recorder.
class PageMouseObservers : public MouseCallObserver {
 public:
  explicit PageMouseObservers(replay::ScriptRecorder& recorder) : recording_(recorder) {}
  void OnMouseCall(std::uint16_t function, const MouseRegisters& result) override {
    probe_.OnMouseCall(function, result);
    recording_.OnMouseCall(function, result);
  }

 private:
  WebMouseProbe probe_;
  replay::RecordingObserver recording_;
};

}  // namespace

// The recording of everything played so far, as a script that replays it; the run still open
// is included without being closed. The text stays valid until the next call.
extern "C" EMSCRIPTEN_KEEPALIVE const char* ravonik_recording_text() {
  PageRecording& r = Recording();
  r.text = r.script.str();
  if (r.recorder) r.text += r.recorder->OpenRunLines();
  return r.text.c_str();
}

// The trace of everything played so far, as the replay tool's --trace writes it; empty unless
// the page asked for it. The text stays valid until the next call.
extern "C" EMSCRIPTEN_KEEPALIVE const char* ravonik_trace_text() {
  PageRecording& r = Recording();
  if (r.trace) r.trace->Flush();
  r.text = r.trace_lines.str();
  return r.text.c_str();
}

}  // namespace ravonik

int main() {
  using namespace ravonik;
  // The page has put the data files in the current directory before main runs.
  WebBackend backend;
  DirectoryFileSystem files;
  PageRecording& recording = Recording();
  // The game seeds itself from the time of day; the recording takes the same seed and writes it
  // down, with the data files, before the first mouse read.
  const std::uint64_t seed = TimeOfDaySeed(backend.LocalTimeOfDay());
  recording.recorder.emplace(recording.script, seed,
                             "Recorded by the page: every mouse read of the game, as the game saw it.");
  if (const auto digests = PageDataDigests()) recording.recorder->Data(*digests);
  if (ravonik_trace_wanted()) recording.trace.emplace(recording.trace_lines);
  PageMouseObservers observers(*recording.recorder);
  Platform platform(backend, files, {.seed = seed, .mouse_observer = &observers});
  const int status = RunProgram(platform, {.observer = recording.trace ? &*recording.trace : nullptr});
  recording.recorder->Finish();
  if (recording.trace) recording.trace->Flush();
  backend.ReportEnd(status);
  return status;
}
