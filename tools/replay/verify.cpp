// The verify mode: a recording replayed headless on the data files it names, every game's score
// read from the game's own state as it plays, and nothing taken from the recording but its reads.
#include "verify.h"

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "data_digest.h"
#include "platform/files.h"
#include "platform/headless/headless_backend.h"
#include "platform/program_end.h"
#include "race/game.h"
#include "recordings/runs.h"
#include "recordings/script_mouse.h"

namespace ravonik::replay {

using recordings::Script;
using recordings::ScriptMouse;
using recordings::ScriptStep;

namespace {

constexpr const char* kPrefix = "ravonik-replay: ";

struct PlayedGame {
  std::int16_t score = 0;
  const char* ended = nullptr;  // nothing while the game runs
};

// Follows the games as the flow goes through them. The score is taken at every frame's end and
// every event, so a recording that stops inside a frame counts the frames that were played whole.
class GameTally : public GameObserver {
 public:
  explicit GameTally(std::uint64_t max_frames) : max_frames_(max_frames) {}

  void OnFrameEnd(const Game& g, FlowState) override {
    frames_ = g.race_frames;
    if (!games_.empty()) games_.back().score = g.Score;
    if (frames_ > max_frames_) {
      too_long_ = true;
      EndProgram(kTooLong);
    }
  }

  void OnEvent(const Game& g, FlowState event) override {
    frames_ = g.race_frames;
    const bool running = !games_.empty() && !games_.back().ended;
    if (running) games_.back().score = g.Score;
    switch (event) {
      case FlowState::GameStart:
        games_.push_back({});
        break;
      case FlowState::GameOver:
        // The flow reaches the game over from the third life's loss or from the left button.
        if (running) games_.back().ended = g.UsedLives >= 3 ? "lives" : "left-button";
        break;
      case FlowState::Quit:
        if (running) games_.back().ended = "quit";
        break;
      default:
        break;
    }
  }

  // The game still running when the recording ran out.
  void RecordingEnded() {
    if (!games_.empty() && !games_.back().ended) games_.back().ended = "recording-end";
  }

  const std::vector<PlayedGame>& games() const { return games_; }
  std::uint64_t frames() const { return frames_; }
  bool too_long() const { return too_long_; }

 private:
  std::uint64_t max_frames_;
  std::uint64_t frames_ = 0;
  std::vector<PlayedGame> games_;
  bool too_long_ = false;
};

// The script's reads, at most `max_reads` of them: a wait that the recording holds for ever ends
// the replay as one that is too long.
class CappedMouse : public MouseSource {
 public:
  CappedMouse(MouseSource& inner, std::uint64_t max_reads) : inner_(inner), left_(max_reads) {}

  bool NextRead(MouseSample& sample, bool& moved) override {
    if (left_ == 0) {
      too_long_ = true;
      EndProgram(kTooLong);
    }
    --left_;
    return inner_.NextRead(sample, moved);
  }
  bool too_long() const { return too_long_; }

 private:
  MouseSource& inner_;
  std::uint64_t left_;
  bool too_long_ = false;
};

// The in-memory backend without sound, keeping none of the game's text: only the JSON object
// goes to standard output.
class QuietBackend : public HeadlessBackend {
 public:
  QuietBackend() { set_record_tones(false); }
  bool WriteConsole(std::string_view) override { return true; }
  void WriteStdout(std::string_view) override {}
  void WriteDiagnostic(std::string_view) override {}
};

// A JSON string: the quote, the backslash and the control characters escaped, every other byte as
// it is.
std::string JsonString(std::string_view text) {
  std::string s = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      s += '\\';
      s += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
      s += escaped;
    } else {
      s += c;
    }
  }
  return s + "\"";
}

std::string Field(const char* name) {
  return JsonString(name) + ": ";
}

// The verdict of a recording taken: one line of a bounded size, the counts and the best Score,
// never a list of the games.
std::string TakenJson(std::uint64_t seed, const GameTally& tally) {
  const std::vector<PlayedGame>& games = tally.games();
  std::string s = "{" + Field(verdict::kVerdict) + JsonString(verdict::kTaken) + ", " +
                  Field(verdict::kSeed) + std::to_string(seed) + ", " + Field(verdict::kFrames) +
                  std::to_string(tally.frames()) + ", " + Field(verdict::kGames) +
                  std::to_string(games.size()) + ", " + Field(verdict::kBest);
  const auto best = std::max_element(
      games.begin(), games.end(), [](const PlayedGame& a, const PlayedGame& b) { return a.score < b.score; });
  s += best != games.end() ? std::to_string(best->score) : "null";
  return s + "}\n";
}

// A refusal: its reason on standard error as the tool's other messages, and as the verdict.
int Refuse(ReplayEnvironment& env, int status, const std::string& reason) {
  env.err << kPrefix << reason << "\n";
  env.out << "{" << Field(verdict::kVerdict) << JsonString(verdict::kRefused) << ", "
          << Field(verdict::kReason) << JsonString(reason) << "}\n";
  env.out.flush();
  return status;
}

// Runs a check that says why it fails on its environment's err, and keeps that for a refusal: the
// line without the tool's name.
template <typename Check>
auto Told(ReplayEnvironment& env, std::string& reason, Check check) {
  std::ostringstream said;
  ReplayEnvironment listening{env.out, said, env.make_window, env.in};
  auto result = check(listening);
  reason = said.str();
  if (reason.rfind(kPrefix, 0) == 0) reason.erase(0, std::string_view(kPrefix).size());
  reason = reason.substr(0, reason.find('\n'));
  return result;
}

}  // namespace

bool IsRecording(const Script& script, const std::string& path, ReplayEnvironment& env) {
  // A script without data lines would replay on any pictures, and a different game with them.
  if (!script.data.empty() && script.seed) return true;
  env.err << kPrefix << path << ": not a recording: it names no " << (script.seed ? "data files" : "seed")
          << "\n";
  return false;
}

int Verify(const ReplayOptions& o, ReplayEnvironment& env) {
  std::string reason;
  const std::optional<Script> loaded =
      Told(env, reason, [&](ReplayEnvironment& e) { return LoadScript(o.script_path, e); });
  if (!loaded) return Refuse(env, kNotARecording, reason);
  const Script& script = *loaded;
  if (!Told(env, reason, [&](ReplayEnvironment& e) { return IsRecording(script, o.script_path, e); }))
    return Refuse(env, kNotARecording, reason);
  if (const std::optional<recordings::ScriptError> mismatch =
          recordings::DataMismatch(script.data, DigestDataFiles(o.data_dir)))
    return Refuse(env, kNotARecording, recordings::ErrorLine(o.script_path, *mismatch));
  const std::uint64_t max_frames = o.max_frames.value_or(kDefaultMaxFrames);
  const std::uint64_t max_reads = max_frames * kReadsPerFrame;
  const auto too_long = [&] {
    return Refuse(env, kTooLong,
                  o.script_path + ": longer than " + std::to_string(max_frames) + " race frames or " +
                      std::to_string(max_reads) + " mouse reads (--max-frames)");
  };
  // A recording that asks for more reads than the cap is refused without playing it (summed here
  // without overflow: a run may be as long as a number can say).
  std::uint64_t reads = 0;
  for (const ScriptStep& step : script.steps) {
    reads += std::min(step.reads, max_reads + 1);
    if (reads > max_reads) return too_long();
  }

  DirectoryFileSystem files(o.data_dir);
  GameTally tally(max_frames);
  ScriptMouse script_mouse(script, nullptr);  // shots are for pictures: a verification takes none
  CappedMouse mouse(script_mouse, max_reads);
  QuietBackend backend;
  recordings::WatchedRun run(backend, files, mouse, recordings::Pace::kHeadless, *script.seed,
                             {.game = {&tally}});
  const int status = run.Run();
  if (tally.too_long() || mouse.too_long()) return too_long();
  if (run.input_ended()) {
    tally.RecordingEnded();
  } else if (status != 0) {
    // Not the recording's doing, nor a verdict on it: the hall tries it again.
    env.err << kPrefix << o.script_path << ": the game stopped with status " << status << "\n";
    return kGameFailed;
  }
  env.out << TakenJson(*script.seed, tally);
  env.out.flush();
  return env.out ? 0 : kToolFailure;
}

}  // namespace ravonik::replay
