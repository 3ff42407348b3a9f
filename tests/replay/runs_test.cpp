// The recorded and the watched run: the order their observers are told in, the waits a watched run
// paces, and what a recorded run writes however it ends.
#include "recordings/runs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/headless/headless_backend.h"
#include "race/race_frame.h"
#include "recordings/script.h"
#include "recordings/script_mouse.h"
#include "recordings/text_out.h"
#include "support/fixtures.h"

namespace ravonik::recordings {
namespace {

using ravonik::testing::TempDir;
using ravonik::testing::WriteStandardData;

// A game in a few reads: 30 at the title and the click, a frame whose button read ends the game,
// 20 at the game-over wait and the right button.
constexpr std::uint64_t kTitleReads = 31;
constexpr std::uint64_t kWaitReads = 21;
const char* const kShortGame =
    "seed 5\n"
    "mouse 320 100 -\nreads 30\n"
    "mouse 320 100 L\nreads 3\n"
    "mouse 320 100 -\nreads 20\n"
    "mouse 320 100 R\nreads 1\n";

struct DataFolder {
  DataFolder() { WriteStandardData(dir); }
  TempDir dir;
  DirectoryFileSystem files{dir.path().string()};
};

// Each observer writes its name and what it was told into one log, so the log shows the order.
struct Log {
  std::vector<std::string> lines;
};

class NamedObserver : public GameObserver {
 public:
  NamedObserver(std::string name, Log& log, StringTextOut* trace_text = nullptr, TraceWriter* trace = nullptr)
      : name_(std::move(name)), log_(log), trace_text_(trace_text), trace_(trace) {}
  void OnFrameEnd(const Game& g, FlowState next) override { Note(FrameLine(g, next)); }
  void OnEvent(const Game& g, FlowState event) override { Note(EventLine(g, event)); }

 private:
  // Notes the line it was told, and whether the trace already ends with that line.
  void Note(const std::string& line) {
    std::string entry = name_ + " " + line;
    if (trace_) {
      trace_->Flush();
      const std::string& text = trace_text_->text();
      const bool traced =
          text.size() > line.size() && text.compare(text.size() - line.size() - 1, line.size(), line) == 0;
      entry += traced ? " (traced)" : " (not yet traced)";
    }
    log_.lines.push_back(entry);
  }

  std::string name_;
  Log& log_;
  StringTextOut* trace_text_;
  TraceWriter* trace_;
};

// Every line of the log told to `a` is followed by the same line told to `b`, and the trace has it
// by then.
void ExpectToldInOrder(const Log& log) {
  ASSERT_FALSE(log.lines.empty());
  ASSERT_EQ(log.lines.size() % 2, 0u);
  for (std::size_t i = 0; i < log.lines.size(); i += 2) {
    const std::string& first = log.lines[i];
    const std::string& second = log.lines[i + 1];
    ASSERT_EQ(first.rfind("a ", 0), 0u) << first;
    const std::size_t note = first.rfind(" (");
    EXPECT_EQ("b " + first.substr(2, note - 2), second);
    EXPECT_EQ(first.substr(note), " (traced)") << first;
  }
}

// Notes how many reads the recorder had written down when each read was told.
class RecorderCount : public MouseCallObserver {
 public:
  explicit RecorderCount(const ScriptRecorder& recorder) : recorder_(recorder) {}
  void OnMouseCall(std::uint16_t function, const MouseRegisters&) override {
    if (function == kMouseRead) seen.push_back(recorder_.reads());
  }
  std::vector<std::uint64_t> seen;

 private:
  const ScriptRecorder& recorder_;
};

TEST(RunsTest, TheTraceIsToldFirstThenTheOthersInTheirOrderAndTheRecorderAfterTheMouseObservers) {
  const Script script = ParseScript(kShortGame);
  for (const bool recorded : {true, false}) {
    SCOPED_TRACE(recorded ? "recorded" : "watched");
    DataFolder data;
    StringTextOut trace_text;
    TraceWriter trace(trace_text);
    Log log;
    NamedObserver a("a", log, &trace_text, &trace);
    NamedObserver b("b", log);
    const RunWatchers watchers{.trace = &trace, .game = {&a, &b}};
    HeadlessBackend backend;
    ScriptMouse mouse(script, nullptr);
    if (recorded) {
      backend.SetMouseSource(&mouse);
      StringTextOut recording;
      ScriptRecorder recorder(recording, 5);
      RecorderCount count(recorder);
      RunWatchers with_mouse = watchers;
      with_mouse.mouse = {&count};
      EXPECT_EQ(RecordedRun(backend, data.files, recorder, with_mouse).Run(), 0);
      ASSERT_EQ(count.seen.size(), script.TotalReads());
      for (std::uint64_t i = 0; i < count.seen.size(); ++i) EXPECT_EQ(count.seen[i], i) << "read " << i;
    } else {
      EXPECT_EQ(WatchedRun(backend, data.files, mouse, Pace::kHeadless, 5, watchers).Run(), 0);
    }
    ExpectToldInOrder(log);
  }
}

// The backend under a watched run: counts the reads of its own pointer, which has nothing to say.
class CountingBackend : public HeadlessBackend {
 public:
  PointerSample ReadPointer() override {
    ++own_reads;
    return {};
  }
  std::uint64_t own_reads = 0;
};

// The clock at every mouse read, and the number of reads made before the game-over event.
class ReadClock : public MouseCallObserver, public GameObserver {
 public:
  explicit ReadClock(Backend& backend) : backend_(backend) {}
  void OnMouseCall(std::uint16_t function, const MouseRegisters&) override {
    if (function == kMouseRead) at.push_back(backend_.NowMicroseconds());
  }
  void OnEvent(const Game&, FlowState event) override {
    if (event == FlowState::GameOver) reads_before_game_over = at.size();
  }
  std::vector<std::uint64_t> at;
  std::size_t reads_before_game_over = 0;

 private:
  Backend& backend_;
};

TEST(RunsTest, AtTheGamesPaceTheWaitsLastAFramePeriodAReadAndTheBackendsPointerIsRead) {
  // A wait's first two reads come before its polling begins; each read after lasts a period.
  struct Case {
    Pace pace;
    std::uint64_t title, game_over, own_reads;
  } cases[] = {
      {Pace::kGame, (kTitleReads - 2) * kFramePeriodMicroseconds, (kWaitReads - 2) * kFramePeriodMicroseconds,
       kTitleReads + 2 + kWaitReads},
      {Pace::kHeadless, 0, 0, 0},
  };
  const Script script = ParseScript(kShortGame);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pace == Pace::kGame ? "game's pace" : "headless");
    DataFolder data;
    CountingBackend backend;
    ReadClock clock(backend);
    ScriptMouse mouse(script, nullptr);
    WatchedRun run(backend, data.files, mouse, c.pace, 5, {.game = {&clock}, .mouse = {&clock}});
    EXPECT_EQ(run.Run(), 0);
    EXPECT_FALSE(run.input_ended());
    EXPECT_EQ(run.frames(), 1u);
    ASSERT_EQ(clock.at.size(), script.TotalReads());
    ASSERT_EQ(clock.reads_before_game_over, kTitleReads + 2);
    EXPECT_EQ(clock.at[kTitleReads - 1] - clock.at[0], c.title);
    EXPECT_EQ(clock.at.back() - clock.at[kTitleReads + 2], c.game_over);
    EXPECT_EQ(backend.own_reads, c.own_reads);
  }
}

// A backend whose pointer ends the run with an exception at one read, as the page's does when a
// recording is chosen to watch midway.
struct Interrupted {};
class InterruptedAt : public HeadlessBackend {
 public:
  explicit InterruptedAt(std::uint64_t read) : left_(read) {}
  PointerSample ReadPointer() override {
    if (--left_ == 0) throw Interrupted{};
    return HeadlessBackend::ReadPointer();
  }

 private:
  std::uint64_t left_;
};

TEST(RunsTest, ARecordedRunCutShortByAnExceptionHasWrittenItsOpenRunAndTrace) {
  const Script script = ParseScript(kShortGame);
  DataFolder data;
  InterruptedAt backend(kTitleReads + 2);
  ScriptMouse mouse(script, nullptr);
  backend.SetMouseSource(&mouse);
  StringTextOut recording, trace_text;
  ScriptRecorder recorder(recording, 5);
  {
    TraceWriter trace(trace_text);
    RecordedRun run(backend, data.files, recorder, {.trace = &trace});
    EXPECT_THROW(run.Run(), Interrupted);
    EXPECT_EQ(recorder.OpenRunLines(), "");
    EXPECT_EQ(ParseScript(recording.text()).TotalReads(), kTitleReads + 1);
    // The game had started, and its round: the trace has both.
    EXPECT_NE(trace_text.text().find("\"event\": \"RoundStart\""), std::string::npos) << trace_text.text();
  }
}

}  // namespace
}  // namespace ravonik::recordings
