// The verify mode end to end: real games from the demo generator, damaged recordings, recordings
// on other data and ones that never end, each with its status and its one JSON object.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "data_digest.h"
#include "replay_support.h"

namespace ravonik::testing {
namespace {

// A session of the demo generator on the world's data with this seed, written as a recording.
std::string MakeRecording(ReplayWorld& w, std::uint64_t seed) {
  const std::string name = "seed" + std::to_string(seed) + ".txt";
  const std::string command = std::string("'") + RAVONIK_MAKE_DEMO_BINARY + "' '" + w.dir.path().string() +
                              "' '" + w.Path(name) + "' --seed " + std::to_string(seed) + " 2>/dev/null";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return w.Read(name);
}

// The data lines of the world's files, as a recording made there starts.
std::string DataLines(const ReplayWorld& w) {
  std::string s;
  for (const recordings::DataDigest& d : replay::DigestDataFiles(w.dir.path().string()))
    s += "data " + d.name + " " + recordings::DigestWord(d.sha256) + "\n";
  return s;
}

// Each game's Score as the trace of a plain replay shows it: the last frame line before the game's
// GameOver or Quit, or before the trace's end.
std::vector<long> TraceScores(ReplayWorld& w, const std::string& script) {
  w.Script("trace-me.txt", script);
  w.Run({"--trace", w.Path("trace.jsonl"), w.Path("trace-me.txt")});
  const std::string trace = w.Read("trace.jsonl");
  static const std::regex kScore("\"Score\": (-?[0-9]+)");
  std::vector<long> scores;
  bool running = false;
  std::size_t at = 0;
  while (at < trace.size()) {
    const std::size_t end = trace.find('\n', at);
    const std::string line = trace.substr(at, end - at);
    at = end + 1;
    std::smatch m;
    if (line.find("\"event\": \"GameStart\"") != std::string::npos) {
      scores.push_back(0);
      running = true;
    } else if (line.find("\"event\": \"GameOver\"") != std::string::npos ||
               line.find("\"event\": \"Quit\"") != std::string::npos) {
      running = false;
    } else if (running && std::regex_search(line, m, kScore)) {
      scores.back() = std::stol(m[1]);
    }
  }
  return scores;
}

std::string ExpectedJson(std::uint64_t seed, const std::string& frames, const std::vector<long>& scores,
                         const std::vector<std::string>& endings) {
  std::string s = "{\"seed\": " + std::to_string(seed) + ", \"frames\": " + frames + ", \"games\": [";
  long best = 0;
  for (std::size_t i = 0; i < scores.size(); ++i) {
    if (i) s += ", ";
    s += "{\"score\": " + std::to_string(scores[i]) + ", \"ended\": \"" + endings[i] + "\"}";
    if (i == 0 || scores[i] > best) best = scores[i];
  }
  return s + "], \"best\": " + (scores.empty() ? "null" : std::to_string(best)) + "}\n";
}

TEST(ReplayVerifyTest, RealGamesScoreWhatTheirTraceEndsWith) {
  ReplayWorld w;
  const std::string start =
      "seed 7\n" + DataLines(w) + "mouse 320 100 -\nreads 40\nmouse 320 100 L\nreads 1\n";
  struct Case {
    const char* what;
    std::string script;
    std::uint64_t seed;
    std::vector<std::string> endings;
  };
  std::vector<Case> cases;
  for (std::uint64_t seed : {1, 2, 3})
    cases.push_back({"demo session", MakeRecording(w, seed), seed, {"lives", "left-button"}});
  // The first game of a session, cut in the middle of its race.
  const std::string whole = MakeRecording(w, 5);
  std::size_t cut = 0;
  for (int lines = 0; lines < 120; ++lines) cut = whole.find('\n', cut) + 1;
  cases.push_back({"cut mid-race", whole.substr(0, cut), 5, {"recording-end"}});
  cases.push_back(
      {"right button mid-race", start + "mouse 500 60 -\nframes 20\nmouse 500 60 R\nreads 4\n", 7, {"quit"}});
  cases.push_back({"quit at the title", "seed 7\n" + DataLines(w) + "mouse 0 0 R\nreads 1\n", 7, {}});

  std::vector<long> bests;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    w.Script("r.txt", c.script);
    const ToolRun run = w.Run({"--verify", w.Path("r.txt")});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    const std::vector<long> scores = TraceScores(w, c.script);
    ASSERT_EQ(scores.size(), c.endings.size());
    std::smatch frames;
    ASSERT_TRUE(std::regex_search(run.out, frames, std::regex("\"frames\": ([0-9]+)")));
    EXPECT_EQ(run.out, ExpectedJson(c.seed, frames[1], scores, c.endings));
    if (!scores.empty()) {
      EXPECT_GT(scores[0], 0);
    }
  }
}

TEST(ReplayVerifyTest, RefusalsHaveTheirStatusAndNoOutput) {
  ReplayWorld w;
  const std::string recording = MakeRecording(w, 4);
  const std::string data_lines = DataLines(w);
  std::string other_data = recording;
  const std::size_t digest = other_data.find("data RAVONIK.PIC ") + 17;
  other_data.replace(digest, 64, std::string(64, 'a'));
  std::string damaged = recording;
  damaged.insert(damaged.find("reads "), "mouse 9999 0 -\n");
  const std::string damage_message = "mouse X must be 0..639, not '9999'";
  struct Case {
    const char* what;
    std::string script;
    std::vector<std::string> extra;
    int status;
    std::string message;
  };
  const Case cases[] = {
      {"other data", other_data, {}, 2, "data file RAVONIK.PIC"},
      {"damaged line", damaged, {}, 2, damage_message},
      {"no data lines", "seed 1\nmouse 0 0 R\nreads 1\n", {}, 2, "not a recording: it names no data files"},
      {"no seed", data_lines + "mouse 0 0 R\nreads 1\n", {}, 2, "not a recording: it names no seed"},
      {"never ends at the title",
       "seed 1\n" + data_lines + "mouse 0 0 -\nreads 99999999999999\n",
       {},
       3,
       "longer than 1080000 race frames"},
      {"more frames than the cap", recording, {"--max-frames", "1000"}, 3, "longer than 1000 race frames"},
      {"a wait past the cap",
       "seed 1\n" + data_lines + "mouse 0 0 -\nreads 7999\nmouse 0 0 R\nreads 1\n",
       {"--max-frames", "1000"},
       0,
       ""},
      {"a wait just past the cap",
       "seed 1\n" + data_lines + "mouse 0 0 -\nreads 8000\nmouse 0 0 R\nreads 1\n",
       {"--max-frames", "1000"},
       3,
       "8000 mouse reads"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    w.Script("r.txt", c.script);
    std::vector<std::string> args = {"--verify"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    args.push_back(w.Path("r.txt"));
    const ToolRun run = w.Run(args);
    EXPECT_EQ(run.status, c.status);
    if (c.status != 0) {
      EXPECT_EQ(run.out, "");
      EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
  }
}

// A recording made where a picture was missing replays on the same data, and the game stops there
// with its run-time error: no score is printed for it.
TEST(ReplayVerifyTest, AGameThatFailsGivesNoScore) {
  ReplayWorld w;
  w.dir.Remove("CARPIC_1.ART");
  w.Script("r.txt",
           "seed 1\n" + DataLines(w) + "mouse 320 100 -\nreads 40\nmouse 320 100 L\nreads 1\nframes 50\n");
  ASSERT_NE(w.Read("r.txt").find("data CARPIC_1.ART missing"), std::string::npos);
  const ToolRun run = w.Run({"--verify", w.Path("r.txt")});
  EXPECT_EQ(run.status, 4);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("the game stopped with status"), std::string::npos) << run.err;
}

// A game that runs into the frame cap inside its race stops there, however its reads are spread.
TEST(ReplayVerifyTest, AHeldRaceStopsAtTheCap) {
  ReplayWorld w;
  const std::string script =
      "seed 1\n" + DataLines(w) +
      "mouse 320 100 -\nreads 40\nmouse 320 100 L\nreads 1\nmouse 320 100 -\nreads 100000\n";
  w.Script("r.txt", script);
  EXPECT_EQ(w.Run({"--verify", "--max-frames", "20000", w.Path("r.txt")}).status, 0);
  const ToolRun capped = w.Run({"--verify", "--max-frames", "200", w.Path("r.txt")});
  EXPECT_EQ(capped.status, 3);
  EXPECT_NE(capped.err.find("longer than 200 race frames"), std::string::npos) << capped.err;
}

}  // namespace
}  // namespace ravonik::testing
