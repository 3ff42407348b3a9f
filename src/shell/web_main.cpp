// The page's entry point: the browser backend, the page's data files, and the program, recorded
// as it is played so that the page can save the game, traced when the page asks, and replaced by
// a recording the player chose to watch.
#include <emscripten/emscripten.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/platform.h"
#include "platform/random.h"
#include "platform/web/web_backend.h"
#include "recordings/data_lines.h"
#include "recordings/replay_observer.h"
#include "recordings/script.h"
#include "recordings/script_mouse.h"
#include "recordings/script_recorder.h"
#include "recordings/scripted_backend.h"
#include "recordings/trace.h"
#include "shell/program.h"

// The page's side (web_library.js): the digests it took of the data files with Web Crypto,
// whether it wants the trace, a run's start (a fresh text area and a status), a message in the
// text area, and its sound for a watched game.
extern "C" {
int ravonik_data_sha256(const char* name, char* hex);
int ravonik_trace_wanted();
void ravonik_run_start(const char* status);
void ravonik_page_message(const char* text);
void ravonik_start_audio();
void ravonik_page_phase(int phase);
int ravonik_played_by_touch();
}

namespace ravonik {
namespace {

// What the page keeps of its runs. It lives on after the program has ended, so that the page can
// still save the recording then.
struct PageRecording {
  recordings::StringTextOut script;
  std::optional<recordings::ScriptRecorder> recorder;
  recordings::StringTextOut trace_lines;
  std::optional<recordings::TraceWriter> trace;
  std::string text;  // the last text handed to the page
  // A recording the player chose to watch, read and checked, and the bytes the page put it in.
  std::optional<recordings::Script> watch;
  std::string watch_bytes;
};

PageRecording& Recording() {
  static PageRecording recording;
  return recording;
}

// The data lines from the page's digests; none when the page could not take them (a browser
// without Web Crypto outside a secure origin).
std::optional<std::vector<recordings::DataDigest>> PageDataDigests() {
  std::vector<recordings::DataDigest> files;
  for (const char* name : recordings::kDataFileNames) {
    char hex[65] = {};
    const int found = ravonik_data_sha256(name, hex);
    if (found < 0) return std::nullopt;
    files.push_back({name, found ? std::optional<std::string>(hex) : std::nullopt});
  }
  return files;
}

// What the page's controls do at each moment of the program, for the page (web_library.js): at
// the title and the game-over wait a tap on the picture starts a game, during a race "End game"
// ends it, and "Quit" quits while the player's program runs. After a watched recording a tap
// starts the player's program again.
enum class PagePhase { kWaiting = 0, kRacing = 1, kWatching = 2, kEnded = 3, kWatchEnded = 4 };

void SetPhase(WebBackend& web, PagePhase phase) {
  web.SetTapsClick(phase == PagePhase::kWaiting || phase == PagePhase::kWatchEnded);
  ravonik_page_phase(static_cast<int>(phase));
}

// Follows the game from its flow's events into the page's phases, and hands every event and frame
// on to the trace when the page keeps one.
class PhaseObserver : public GameObserver {
 public:
  PhaseObserver(WebBackend& web, GameObserver* trace) : web_(web), trace_(trace) {}
  void OnFrameEnd(const Game& g, FlowState next) override {
    if (trace_) trace_->OnFrameEnd(g, next);
  }
  void OnEvent(const Game& g, FlowState event) override {
    if (trace_) trace_->OnEvent(g, event);
    if (event == FlowState::GameStart) SetPhase(web_, PagePhase::kRacing);
    if (event == FlowState::GameOver) SetPhase(web_, PagePhase::kWaiting);
    if (event == FlowState::Quit) SetPhase(web_, PagePhase::kEnded);
  }

 private:
  WebBackend& web_;
  GameObserver* trace_;
};

// Both watchers of the mouse driver's calls: the page's probe and the recorder.
class PageMouseObservers : public MouseCallObserver {
 public:
  explicit PageMouseObservers(recordings::ScriptRecorder& recorder) : recording_(recorder) {}
  void OnMouseCall(std::uint16_t function, const MouseRegisters& result) override {
    probe_.OnMouseCall(function, result);
    recording_.OnMouseCall(function, result);
  }

 private:
  WebMouseProbe probe_;
  recordings::RecordingObserver recording_;
};

// Thrown out of a run when the player has chosen a recording to watch: the run ends where it is.
struct WatchChosen {};

// The page under the program: a run ends at its next mouse read once a recording is chosen.
class PageBackend : public recordings::PassThroughBackend {
 public:
  using PassThroughBackend::PassThroughBackend;
  PointerSample ReadPointer() override {
    if (Recording().watch) {
      inner_.ToneOff();
      throw WatchChosen{};
    }
    return inner_.ReadPointer();
  }
};

void StartTrace() {
  PageRecording& r = Recording();
  r.trace.reset();
  r.trace_lines.Clear();
  if (ravonik_trace_wanted()) r.trace.emplace(r.trace_lines);
}

// The player's own program, recorded from its start: the seed the game takes from the time of
// day, the data files, and every mouse read.
int PlayerRun(WebBackend& web, FileSystem& files) {
  PageRecording& r = Recording();
  PageBackend backend(web);
  const std::uint64_t seed = TimeOfDaySeed(web.LocalTimeOfDay());
  ravonik_run_start("Running");
  r.recorder.reset();
  r.script.Clear();
  r.recorder.emplace(r.script, seed,
                     "Recorded by the page: every mouse read of the game, as the game saw it.");
  if (const auto digests = PageDataDigests()) r.recorder->Data(*digests);
  StartTrace();
  PageMouseObservers observers(*r.recorder);
  Platform platform(backend, files, {.seed = seed, .mouse_observer = &observers});
  PhaseObserver phases(web, r.trace ? &*r.trace : nullptr);
  SetPhase(web, PagePhase::kWaiting);
  int status = 0;
  try {
    status = RunProgram(platform, {.observer = &phases});
  } catch (const WatchChosen&) {
    status = -1;
  }
  SetPhase(web, PagePhase::kEnded);
  r.recorder->Finish();
  if (r.trace) r.trace->Flush();
  return status;
}

// A recording played as the replay tool's window plays it: at the game's pace, with sound, the
// player's pointer read but ignored. False when another recording was chosen meanwhile.
bool WatchRun(WebBackend& web, FileSystem& files) {
  PageRecording& r = Recording();
  const recordings::Script script = std::move(*r.watch);
  r.watch.reset();
  ravonik_run_start("Watching a recording");
  SetPhase(web, PagePhase::kWatching);
  ravonik_start_audio();
  StartTrace();
  PageBackend page(web);
  recordings::ScriptMouse mouse(script, nullptr);
  recordings::ScriptedBackend backend(page, mouse);
  recordings::ReplayObserver observer;
  observer.trace = r.trace ? &*r.trace : nullptr;
  observer.paced = &backend;
  WebMouseProbe probe;
  Platform platform(backend, files, {.seed = script.seed.value_or(1), .mouse_observer = &probe});
  backend.SetWaiting(true);
  bool ended = true;
  try {
    RunProgram(platform, {.observer = &observer});
  } catch (const WatchChosen&) {
    ended = false;
  }
  web.ToneOff();
  if (r.trace) r.trace->Flush();
  return ended;
}

// Waits for a click on the picture (a press and its release), or for a recording to watch.
void WaitForClick(WebBackend& web) {
  bool pressed = false;
  while (!Recording().watch) {
    web.PollTurn();
    const bool down = (web.ReadPointer().buttons & kLeftButton) != 0;
    if (pressed && !down) return;
    pressed = pressed || down;
  }
}

// Waits until the player chooses a recording to watch.
void WaitForRecording(WebBackend& web) {
  while (!Recording().watch) web.SleepUntil(web.NowMicroseconds() + 50'000);
}

}  // namespace

// The recording of everything the player's program played so far, as a script that replays it;
// the run still open is included without being closed. The text stays valid until the next call.
extern "C" EMSCRIPTEN_KEEPALIVE const char* ravonik_recording_text() {
  PageRecording& r = Recording();
  r.text = r.script.text();
  if (r.recorder) r.text += r.recorder->OpenRunLines();
  return r.text.c_str();
}

// The trace of the run so far (the player's or a watched one), as the replay tool's --trace
// writes it; empty unless the page asked for it. The text stays valid until the next call.
extern "C" EMSCRIPTEN_KEEPALIVE const char* ravonik_trace_text() {
  PageRecording& r = Recording();
  if (r.trace) r.trace->Flush();
  r.text = r.trace_lines.text();
  return r.text.c_str();
}

// Room for a recording of `size` bytes that the page is about to hand over.
extern "C" EMSCRIPTEN_KEEPALIVE char* ravonik_watch_buffer(std::size_t size) {
  std::string& bytes = Recording().watch_bytes;
  bytes.assign(size, '\0');
  return bytes.data();
}

// Reads and checks the recording the page put in the buffer. Accepted, it replaces what runs at
// the next mouse read and the answer is empty; else the answer says why, from the line's number
// on ("3: mouse X must be 0..639, not '700'").
extern "C" EMSCRIPTEN_KEEPALIVE const char* ravonik_watch() {
  PageRecording& r = Recording();
  const std::string bytes = std::move(r.watch_bytes);
  r.watch_bytes.clear();
  r.text.clear();
  try {
    recordings::Script script = recordings::ParseScript(bytes);
    if (!script.data.empty()) {
      const auto digests = PageDataDigests();
      if (!digests)
        throw recordings::ScriptError(script.data.front().line,
                                      "this page cannot take the digests data lines need");
      if (const std::optional<recordings::ScriptError> mismatch =
              recordings::DataMismatch(script.data, *digests))
        throw *mismatch;
    }
    r.watch = std::move(script);
  } catch (const recordings::ScriptError& e) {
    r.text = recordings::LineAndMessage(e);
  }
  return r.text.c_str();
}

}  // namespace ravonik

int main() {
  using namespace ravonik;
  // The page has put the data files in the current directory before main runs.
  WebBackend backend;
  DirectoryFileSystem files;
  for (;;) {
    if (!Recording().watch) {
      const int status = PlayerRun(backend, files);
      if (Recording().watch) continue;
      // The program has ended; the page stays, and can still watch a recording.
      backend.ReportEnd(status);
      WaitForRecording(backend);
      continue;
    }
    if (!WatchRun(backend, files)) continue;
    ravonik_page_message(ravonik_played_by_touch() ? "The recording has ended. Tap the picture to play.\n"
                                                   : "The recording has ended. Click the picture to play.\n");
    SetPhase(backend, PagePhase::kWatchEnded);
    WaitForClick(backend);
  }
}
