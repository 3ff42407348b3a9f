// The page's session over the browser backend, and the calls the page makes on it.
#include "main/page_session.h"

#include <emscripten/emscripten.h>

#include <vector>

#include "platform/random.h"
#include "platform/web/page_interface.h"
#include "recordings/data_lines.h"
#include "recordings/pass_through_backend.h"
#include "recordings/runs.h"
#include "recordings/script_error.h"
#include "recordings/script_mouse.h"

namespace ravonik {
namespace {

// Thrown out of a run when the player has chosen a recording to watch: the run ends where it is,
// at its next mouse read, and the recording plays in its place. Besides the program's own end
// (EndProgram), this is the one other way out of a running game.
struct WatchChosenMidway {};

// The page under a run: a run ends at its next mouse read once a recording is chosen.
class InterruptibleBackend : public recordings::PassThroughBackend {
 public:
  InterruptibleBackend(Backend& inner, const PageSession& session)
      : PassThroughBackend(inner), session_(session) {}
  PointerSample ReadPointer() override {
    if (session_.WatchChosen()) {
      inner_.ToneOff();
      throw WatchChosenMidway{};
    }
    return inner_.ReadPointer();
  }

 private:
  const PageSession& session_;
};

// Follows the player's game from its flow's events into the page's phases.
class PhaseObserver : public GameObserver {
 public:
  explicit PhaseObserver(PageSession& session) : session_(session) {}
  void OnEvent(const Game&, FlowState event) override {
    if (event == FlowState::GameStart) session_.SetPhase(PagePhase::kRacing);
    if (event == FlowState::GameOver) session_.SetPhase(PagePhase::kWaiting);
    if (event == FlowState::Quit) session_.SetPhase(PagePhase::kEnded);
  }

 private:
  PageSession& session_;
};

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

}  // namespace

PageSession::PageSession(WebBackend& web, FileSystem& files) : web_(web), files_(files) {
  current_ = this;
}

PageSession::~PageSession() {
  if (current_ == this) current_ = nullptr;
}

void PageSession::Run() {
  State state = State::kPlaying;
  for (;;) {
    switch (state) {
      case State::kPlaying:
        state = Play();
        break;
      case State::kEnded:
        // The page stays: a click or a tap on the picture starts the program again, as a fresh
        // run from its title screen, and a recording chosen is watched.
        web_.ReportEnd(status_);
        SetPhase(PagePhase::kEnded);
        state = WaitForClick();
        break;
      case State::kWatching:
        state = WatchChosenRecording();
        break;
      case State::kWatchEnded:
        ravonik_page_message(ravonik_played_by_touch()
                                 ? "The recording has ended. Tap the picture to play.\n"
                                 : "The recording has ended. Click the picture to play.\n");
        SetPhase(PagePhase::kWatchEnded);
        state = WaitForClick();
        break;
    }
  }
}

void PageSession::SetPhase(PagePhase phase) {
  web_.SetTapsClick(phase != PagePhase::kRacing && phase != PagePhase::kWatching);
  ravonik_page_phase(static_cast<int>(phase));
}

void PageSession::StartTrace() {
  trace_.reset();
  trace_lines_.Clear();
  if (ravonik_trace_wanted()) trace_.emplace(trace_lines_);
}

// The player's own program, recorded from its start: the seed the game takes from the time of
// day, the data files, and every mouse read.
PageSession::State PageSession::Play() {
  InterruptibleBackend backend(web_, *this);
  const std::uint64_t seed = TimeOfDaySeed(web_.LocalTimeOfDay());
  ravonik_run_start("Running");
  recorder_.reset();
  script_.Clear();
  recorder_.emplace(script_, seed, "Recorded by the page: every mouse read of the game, as the game saw it.");
  if (const auto digests = PageDataDigests()) recorder_->Data(*digests);
  StartTrace();
  WebMouseProbe probe;
  PhaseObserver phases(*this);
  recordings::RecordedRun run(backend, files_, *recorder_,
                              {.trace = trace_ ? &*trace_ : nullptr, .game = {&phases}, .mouse = {&probe}});
  SetPhase(PagePhase::kWaiting);
  State next = State::kEnded;
  try {
    status_ = run.Run();
  } catch (const WatchChosenMidway&) {
  }
  // A recording chosen as the program ended is watched at once, as one chosen midway.
  if (WatchChosen()) next = State::kWatching;
  SetPhase(PagePhase::kEnded);
  return next;
}

// A recording played as the replay tool's window plays it: at the game's pace, with sound, the
// player's pointer read but ignored. Another recording chosen meanwhile takes its place.
PageSession::State PageSession::WatchChosenRecording() {
  const recordings::Script script = std::move(*chosen_);
  chosen_.reset();
  ravonik_run_start("Watching a recording");
  SetPhase(PagePhase::kWatching);
  ravonik_start_audio();
  StartTrace();
  InterruptibleBackend page(web_, *this);
  recordings::ScriptMouse mouse(script, nullptr);
  WebMouseProbe probe;
  recordings::WatchedRun run(page, files_, mouse, recordings::Pace::kGame, script.seed.value_or(1),
                             {.trace = trace_ ? &*trace_ : nullptr, .mouse = {&probe}});
  State next = State::kWatchEnded;
  try {
    run.Run();
  } catch (const WatchChosenMidway&) {
    next = State::kWatching;
  }
  web_.ToneOff();
  return next;
}

// Waits for a click on the picture (a press and its release), or for a recording to watch.
PageSession::State PageSession::WaitForClick() {
  bool pressed = false;
  while (!WatchChosen()) {
    web_.PollTurn();
    const bool down = (web_.ReadPointer().buttons & kLeftButton) != 0;
    if (pressed && !down) return State::kPlaying;
    pressed = pressed || down;
  }
  return State::kWatching;
}

const std::string& PageSession::RecordingText() {
  answer_ = script_.text();
  if (recorder_) answer_ += recorder_->OpenRunLines();
  return answer_;
}

const std::string& PageSession::TraceText() {
  if (trace_) trace_->Flush();
  answer_ = trace_lines_.text();
  return answer_;
}

char* PageSession::WatchBuffer(std::size_t size) {
  chosen_bytes_.assign(size, '\0');
  return chosen_bytes_.data();
}

const std::string& PageSession::ChooseRecording(std::string_view name) {
  const std::string bytes = std::move(chosen_bytes_);
  chosen_bytes_.clear();
  answer_.clear();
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
    chosen_ = std::move(script);
    web_.News();
  } catch (const recordings::ScriptError& e) {
    answer_ = recordings::ErrorLine(name, e);
  }
  return answer_;
}

const std::string& PageSession::RefuseLongRecording(std::string_view name, int line) {
  answer_ = recordings::ErrorLine(
      name, recordings::ScriptError(line, "the file goes on past 4 MB, longer than any recording"));
  return answer_;
}

}  // namespace ravonik

// The page's calls on the session (page_interface.h). Each text answered stays valid until the
// next call.
namespace {

const char* Answer(const std::string& text) {
  return text.c_str();
}

}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE const char* ravonik_recording_text() {
  ravonik::PageSession* session = ravonik::PageSession::Current();
  return session ? Answer(session->RecordingText()) : "";
}

extern "C" EMSCRIPTEN_KEEPALIVE const char* ravonik_trace_text() {
  ravonik::PageSession* session = ravonik::PageSession::Current();
  return session ? Answer(session->TraceText()) : "";
}

extern "C" EMSCRIPTEN_KEEPALIVE char* ravonik_watch_buffer(std::size_t size) {
  ravonik::PageSession* session = ravonik::PageSession::Current();
  return session ? session->WatchBuffer(size) : nullptr;
}

extern "C" EMSCRIPTEN_KEEPALIVE const char* ravonik_watch(const char* name) {
  ravonik::PageSession* session = ravonik::PageSession::Current();
  return session ? Answer(session->ChooseRecording(name)) : "the program is not running";
}

extern "C" EMSCRIPTEN_KEEPALIVE const char* ravonik_refuse_long_recording(const char* name, int line) {
  ravonik::PageSession* session = ravonik::PageSession::Current();
  return session ? Answer(session->RefuseLongRecording(name, line)) : "the program is not running";
}
