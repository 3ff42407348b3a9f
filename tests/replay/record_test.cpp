// Recording and the window mode, over a stand-in window: a recorded game replays headless to the
// same end, and a script played in the window is the same game as headless.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>

#include "art/run_command.h"
#include "game/program.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "recordings/script.h"
#include "recordings/script_mouse.h"
#include "recordings/trace.h"
#include "replay_support.h"
#include "trace_rules.h"

namespace ravonik::testing {
namespace {

std::string DemoScript() {
  std::ifstream in(std::string(RAVONIK_REPLAY_SCRIPTS) + "/demo.txt", std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A player at the window: idles at the title, races in several gears and places, holds the left
// button through a game over into a new game (whose first reads report the position the game set,
// as the mouse has not moved), and quits.
void Player(FakeWindow& w) {
  MouseQueue& m = w.mouse();
  m.Push({0, 100, 50}, 3);
  // The click that starts the game, and the same state again at the race's first read: the mouse
  // moved away from the position the game set in between and came back, which the recording must
  // keep apart from a mouse that never moved.
  m.Push({kLeftButton, 10, 10}, 1);
  m.Push({kLeftButton, 10, 10}, 1);
  m.Push({0, 10, 10}, 20);
  m.Push({0, 400, 30}, 300);
  m.Push({0, 120, 150}, 301);
  m.Push({0, 639, 100}, 400);
  m.Push({kLeftButton, 10, 10}, 7);
  m.Push({0, 10, 10}, 40);
  m.Push({kMiddleButton, 10, 190}, 31);
  m.Push({kRightButton, 0, 0}, 4);
}

// The recorded script with a screenshot put in just before its last state: the final read only
// tests the button that quits, so that shot shows the screen the game ended on.
std::string WithFinalShot(const std::string& script, const std::string& shot) {
  const std::size_t last = script.rfind("\nmouse ");
  return script.substr(0, last + 1) + "shot " + shot + "\n" + script.substr(last + 1);
}

TEST(ReplayRecordTest, RecordedGameReplaysHeadlessToTheSameEnd) {
  ReplayWorld w;
  w.user = Player;
  const ToolRun recorded = w.Run({"--record", w.Path("rec.txt"), "--seed", "77"});
  ASSERT_EQ(recorded.status, 0) << recorded.err;
  EXPECT_EQ(recorded.out, "");
  EXPECT_EQ(recorded.err, kBanner);
  EXPECT_EQ(w.window->display_opens(), 1);
  const std::vector<std::uint8_t> final_screen = w.window->closing_screen;
  ASSERT_EQ(final_screen.size(), 307200u);

  const std::string script = w.Read("rec.txt");
  EXPECT_EQ(script.rfind("# Recorded by ravonik-replay", 0), 0u) << script;
  EXPECT_NE(script.find("\nseed 77\n"), std::string::npos);
  const recordings::Script parsed = recordings::ParseScript(script);
  EXPECT_EQ(parsed.TotalReads(), w.window->mouse_reads());
  // The set position (320, 168) was read with the left button held, and recorded as read.
  EXPECT_NE(script.find("mouse 320 168 L\n"), std::string::npos) << script;

  w.user = nullptr;
  const ToolRun replayed = w.Run({"--trace", w.Path("t.jsonl"), "--shots", w.dir.path().string(),
                                  w.Script("final.txt", WithFinalShot(script, "final.raw"))});
  EXPECT_EQ(replayed.status, 0) << replayed.err;
  EXPECT_EQ(replayed.out, recorded.out);
  EXPECT_EQ(replayed.err, recorded.err);
  EXPECT_TRUE(w.Read("final.raw") == std::string(final_screen.begin(), final_screen.end()));

  TraceSummary summary;
  const std::vector<std::string> problems = CheckTraceRules(ParseTrace(w.Read("t.jsonl")), &summary);
  EXPECT_TRUE(problems.empty()) << problems.front();
  EXPECT_GE(summary.games, 2);
  EXPECT_GE(summary.events["CrashSequence"], 1);
}

// The game as it seeds itself, headless at this time of day, played with the mouse reads of a
// script (whose seed line it ignores): the trace of the game a player at that time played.
std::string TraceOfTheGameSeededAt(TimeOfDay time, const recordings::Script& script, const ReplayWorld& w) {
  HeadlessBackend backend;
  backend.SetTimeOfDay(time);
  recordings::ScriptMouse mouse(script, [](const recordings::ScriptStep&) {});
  backend.SetMouseSource(&mouse);
  DirectoryFileSystem files(w.dir.path().string());
  Platform platform(backend, files);
  std::ostringstream trace;
  {
    recordings::TraceWriter writer(trace);
    RunProgram(platform, {.observers = {&writer}});
  }
  return trace.str();
}

TEST(ReplayRecordTest, RecordingsMadeAtDifferentTimesCarryTheirOwnSeedsAndReplayExactly) {
  struct Recording {
    TimeOfDay time;
    std::optional<std::uint64_t> seed;
    std::string trace;
  };
  std::vector<Recording> recordings = {{{9, 15, 30, 25}, {}, {}}, {{21, 2, 3, 4}, {}, {}}};
  for (Recording& r : recordings) {
    SCOPED_TRACE(r.time.hours);
    ReplayWorld w;
    w.user = [&](FakeWindow& win) {
      Player(win);
      win.SetTimeOfDay(r.time);
    };
    const ToolRun recorded = w.Run({"--record", w.Path("rec.txt")});
    ASSERT_EQ(recorded.status, 0) << recorded.err;
    const std::vector<std::uint8_t> final_screen = w.window->closing_screen;
    const std::string script = w.Read("rec.txt");
    r.seed = recordings::ParseScript(script).seed;
    ASSERT_TRUE(r.seed.has_value()) << script;

    // Replayed headless, the recording ends on the screen the window showed, and its game is the
    // one the game seeds for itself at that time of day.
    w.user = nullptr;
    const ToolRun replayed = w.Run({"--trace", w.Path("t.jsonl"), "--shots", w.dir.path().string(),
                                    w.Script("final.txt", WithFinalShot(script, "final.raw"))});
    EXPECT_EQ(replayed.status, 0) << replayed.err;
    EXPECT_TRUE(w.Read("final.raw") == std::string(final_screen.begin(), final_screen.end()));
    r.trace = w.Read("t.jsonl");
    EXPECT_TRUE(r.trace == TraceOfTheGameSeededAt(r.time, recordings::ParseScript(script), w));
  }
  // The same player at another time meets other traffic.
  EXPECT_NE(recordings[0].seed, recordings[1].seed);
  EXPECT_FALSE(recordings[0].trace == recordings[1].trace);
}

TEST(ReplayRecordTest, RecordingAGameCutShortKeepsWhatCameBefore) {
  ReplayWorld w;
  w.user = [](FakeWindow& win) {
    win.mouse().Push({kLeftButton, 5, 5}, 1);
    win.mouse().Push({0, 300, 80}, 100);
    win.RequestBreakAfterReads(101);  // the window closed mid-race
  };
  const ToolRun recorded = w.Run({"--record", w.Path("rec.txt")});
  EXPECT_EQ(recorded.status, 255);
  EXPECT_EQ(recorded.err, "^C\r\n");
  const std::string script = w.Read("rec.txt");
  // Seeded from the stand-in window's clock, 12:34:56.78, in hundredths of a second since midnight.
  EXPECT_EQ(recordings::ParseScript(script).seed, 4529678u);
  EXPECT_EQ(recordings::ParseScript(script).TotalReads(), 101u);
  EXPECT_EQ(recordings::ParseScript(script).data.size(), 20u);

  w.user = nullptr;
  const ToolRun replayed = w.Run({w.Script("s.txt", script)});
  EXPECT_EQ(replayed.status, 124);
  EXPECT_EQ(replayed.err, "ravonik-replay: script ended\n");
}

// The digests `sha256sum` gives the data files in the folder, "missing" for those it cannot read.
std::map<std::string, std::string> Sha256sumOf(const ReplayWorld& w) {
  std::map<std::string, std::string> digests;
  for (const char* name : recordings::kDataFileNames) {
    int status = -1;
    const std::string out = RunCommand("sha256sum " + w.Path(name) + " 2>/dev/null", &status);
    digests[name] = status == 0 ? out.substr(0, out.find(' ')) : "missing";
  }
  return digests;
}

std::map<std::string, std::string> DataLinesOf(const recordings::Script& script) {
  std::map<std::string, std::string> digests;
  for (const recordings::DataDigest& d : script.data) digests[d.name] = recordings::DigestWord(d.sha256);
  return digests;
}

TEST(ReplayRecordTest, RecordingNamesItsDataFilesRightAfterTheSeed) {
  ReplayWorld w;
  w.dir.Remove("CARDEAD7.ART");  // read only at the first crash, which this player never has
  w.user = [](FakeWindow& win) { win.mouse().Push({kRightButton, 0, 0}, 1); };
  ASSERT_EQ(w.Run({"--record", w.Path("rec.txt"), "--seed", "3"}).status, 0);
  const std::string script = w.Read("rec.txt");
  const recordings::Script parsed = recordings::ParseScript(script);
  ASSERT_EQ(parsed.data.size(), 20u);
  for (std::size_t i = 0; i < parsed.data.size(); ++i)
    EXPECT_EQ(parsed.data[i].name, recordings::kDataFileNames[i]);
  // The data lines come at once after the seed, before the first mouse line.
  EXPECT_LT(script.find("\nseed 3\n"), script.find("\ndata RAVONIK.PIC "));
  EXPECT_LT(script.find("\ndata CARDEAD7.ART missing\n"), script.find("\nmouse "));
  const std::map<std::string, std::string> sha256sum = Sha256sumOf(w);
  EXPECT_EQ(sha256sum.at("CARDEAD7.ART"), "missing");
  EXPECT_EQ(sha256sum.at("RAVONIK.PIC").size(), 64u);
  EXPECT_EQ(DataLinesOf(parsed), sha256sum);
}

// A recording as a plain script: its lines but the data lines.
std::string WithoutDataLines(const std::string& recording) {
  std::istringstream in(recording);
  std::string out, line;
  while (std::getline(in, line))
    if (line.rfind("data ", 0) != 0) out += line + "\n";
  return out;
}

TEST(ReplayRecordTest, ReplayOnOtherDataFilesStopsBeforeTheFirstRead) {
  ReplayWorld recording_world;
  recording_world.user = Player;
  ASSERT_EQ(recording_world.Run({"--record", recording_world.Path("rec.txt"), "--seed", "77"}).status, 0);
  const std::string script = recording_world.Read("rec.txt");
  // The same recording, but made where the last crash frame was missing.
  std::string without_crash_frame = script;
  const std::size_t crash_line = without_crash_frame.find("data CARDEAD7.ART ");
  without_crash_frame.replace(crash_line, without_crash_frame.find('\n', crash_line) - crash_line,
                              "data CARDEAD7.ART missing");

  struct Case {
    const char* name;
    std::function<void(ReplayWorld&)> change;
    std::string text;  // the recording as replayed
    std::string file;  // the file the refusal names; empty: the game runs as recorded
  };
  const Case cases[] = {
      {"the same files", nullptr, script, ""},
      {"another car picture", [](ReplayWorld& w) { w.dir.Write("CARPIC_2.ART", std::string(42, 'x')); },
       script, "CARPIC_2.ART"},
      {"a missing title picture", [](ReplayWorld& w) { w.dir.Remove("RAVONIK.PIC"); }, script, "RAVONIK.PIC"},
      {"a crash frame present where it was missing", nullptr, without_crash_frame, "CARDEAD7.ART"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReplayWorld w;
    if (c.change) c.change(w);
    const std::string path = w.Script("rec.txt", c.text);
    const ToolRun run = w.Run({"--trace", w.Path("t.jsonl"), path});
    if (c.file.empty()) {
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(run.err, kBanner);
      continue;
    }
    const recordings::Script parsed = recordings::ParseScript(c.text);
    const auto recorded = std::find_if(parsed.data.begin(), parsed.data.end(),
                                       [&](const recordings::DataDigest& d) { return d.name == c.file; });
    ASSERT_NE(recorded, parsed.data.end());
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "ravonik-replay: " + path + ":" + std::to_string(recorded->line) + ": data file " +
                           c.file + " is not the one recorded: recorded " +
                           recordings::DigestWord(recorded->sha256) + ", found " + Sha256sumOf(w).at(c.file) +
                           " (--any-data replays it anyway)\n");
    // Stopped before the game began: not a line of trace.
    EXPECT_EQ(w.Read("t.jsonl"), "");
    // --any-data plays the recorded reads on these files all the same: the very run of the
    // recording without its data lines, seed included, whatever these files make of it.
    const ToolRun anyway = w.Run({"--any-data", "--trace", w.Path("any.jsonl"), path});
    EXPECT_EQ(anyway.err.find("is not the one recorded"), std::string::npos) << anyway.err;
    EXPECT_NE(anyway.status, 124) << anyway.err;
    const ToolRun plain =
        w.Run({"--trace", w.Path("plain.jsonl"), w.Script("plain.txt", WithoutDataLines(c.text))});
    EXPECT_EQ(anyway.status, plain.status);
    EXPECT_EQ(anyway.out, plain.out);
    EXPECT_EQ(anyway.err, plain.err);
    EXPECT_TRUE(w.Read("any.jsonl") == w.Read("plain.jsonl")) << "the traces differ";
  }
}

TEST(ReplayRecordTest, UnwritableRecordingIsRefused) {
  ReplayWorld w;
  w.user = Player;
  const ToolRun run = w.Run({"--record", w.Path("no/dir/rec.txt")});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err,
            "ravonik-replay: cannot write " + w.Path("no/dir/rec.txt") + ": No such file or directory\n");
}

TEST(ReplayWindowTest, WindowPlaysTheSameGameAtTheGamesPaceWithSound) {
  ReplayWorld w;
  const ToolRun headless = w.Run({"--trace", w.Path("h.jsonl"), w.Script("demo.txt", DemoScript())});
  ASSERT_EQ(headless.status, 0);

  // The window's own mouse is never what the game reads: give it nothing to say.
  w.user = [](FakeWindow& win) { win.mouse().Push({kRightButton, 1, 1}, 1'000'000); };
  const ToolRun window = w.Run({"--window", "--trace", w.Path("w.jsonl"), w.Path("demo.txt")});
  EXPECT_EQ(window.status, 0) << window.err;
  EXPECT_EQ(window.out, headless.out);
  EXPECT_EQ(window.err, headless.err);
  EXPECT_TRUE(w.Read("w.jsonl") == w.Read("h.jsonl"));
  EXPECT_EQ(w.window->display_opens(), 1);
  EXPECT_FALSE(w.window->tones().empty());

  // Every scripted read at the title and the game-over waits lasts a frame period (10 ms), on
  // top of the race's frames and the crash and curtain pauses: the window's clock shows it.
  const recordings::Script demo = recordings::ParseScript(DemoScript());
  std::uint64_t frames = 0;
  for (const TraceLine& l : ParseTrace(w.Read("w.jsonl"))) frames += l.IsEvent() ? 0 : 1;
  const std::uint64_t wait_reads = demo.TotalReads() - 2 * frames;
  EXPECT_GE(w.window->NowMicroseconds(), (frames + wait_reads) * 10'000);
}

}  // namespace
}  // namespace ravonik::testing
