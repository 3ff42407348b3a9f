// The verify mode end to end: real games from the demo generator, damaged recordings, recordings
// on other data and ones that never end, each with its status and its verdict's one line of JSON.
#include "verify.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "data_digest.h"
#include "recordings/script.h"
#include "replay_support.h"

namespace ravonik::testing {
namespace {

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

// A JSON string as a reader would want it: quotes, backslashes and control characters escaped.
std::string JsonString(const std::string& text) {
  std::string s = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') s += '\\';
    if (c == '\t') {
      s += "\\u0009";
      continue;
    }
    s += c;
  }
  return s + "\"";
}

std::string ExpectedJson(std::uint64_t seed, const std::string& frames, const std::vector<long>& scores) {
  const std::string best =
      scores.empty() ? "null" : std::to_string(*std::max_element(scores.begin(), scores.end()));
  return "{\"verdict\": \"taken\", \"seed\": " + std::to_string(seed) + ", \"frames\": " + frames +
         ", \"games\": " + std::to_string(scores.size()) + ", \"best\": " + best + "}\n";
}

TEST(ReplayVerifyTest, RealGamesScoreWhatTheirTraceEndsWith) {
  ReplayWorld w;
  const std::string start =
      "seed 7\n" + DataLines(w) + "mouse 320 100 -\nreads 40\nmouse 320 100 L\nreads 1\n";
  struct Case {
    const char* what;
    std::string script;
    std::uint64_t seed;
    std::size_t games;
  };
  std::vector<Case> cases;
  for (std::uint64_t seed : {1, 2, 3}) cases.push_back({"demo session", MakeRecording(w, seed), seed, 2});
  // The first game of a session, cut in the middle of its race.
  const std::string whole = MakeRecording(w, 5);
  std::size_t cut = 0;
  for (int lines = 0; lines < 120; ++lines) cut = whole.find('\n', cut) + 1;
  cases.push_back({"cut mid-race", whole.substr(0, cut), 5, 1});
  cases.push_back(
      {"right button mid-race", start + "mouse 500 60 -\nframes 20\nmouse 500 60 R\nreads 4\n", 7, 1});
  cases.push_back({"quit at the title", "seed 7\n" + DataLines(w) + "mouse 0 0 R\nreads 1\n", 7, 0});
  // Thousands of short games, each started and left with the left button: the answer stays one
  // short line however many there are.
  std::string many = "seed 7\n" + DataLines(w);
  for (int i = 0; i < 4000; ++i) many += "mouse 320 100 L\nreads 2\nmouse 320 100 -\nframes 3\n";
  cases.push_back({"thousands of games", many, 7, 2667});

  std::vector<long> bests;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    w.Script("r.txt", c.script);
    const ToolRun run = w.Run({"--verify", w.Path("r.txt")});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    const std::vector<long> scores = TraceScores(w, c.script);
    ASSERT_EQ(scores.size(), c.games);
    std::smatch frames;
    ASSERT_TRUE(std::regex_search(run.out, frames, std::regex("\"frames\": ([0-9]+)")));
    EXPECT_EQ(run.out, ExpectedJson(c.seed, frames[1], scores));
    EXPECT_LT(run.out.size(), 100u);
    if (!scores.empty()) {
      EXPECT_GT(scores[0], 0);
    }
  }
}

TEST(ReplayVerifyTest, RefusalsHaveTheirStatusAndTheirReasonAsTheVerdict) {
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
    std::string file = "r.txt";  // the name the recording is given as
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
      // The reason names the file as it was given, in a JSON string however it is spelt.
      {"a file that is not there", "", {}, 2, "cannot read ", "no \"such\"\\\tfile"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    w.Script("r.txt", c.script);
    std::vector<std::string> args = {"--verify"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    args.push_back(w.Path(c.file));
    const ToolRun run = w.Run(args);
    EXPECT_EQ(run.status, c.status);
    if (c.status != 0) {
      EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
      // The verdict's reason is the line on standard error, without the tool's name.
      ASSERT_EQ(run.err.rfind("ravonik-replay: ", 0), 0u) << run.err;
      EXPECT_EQ(run.err.find("ravonik-replay: ", 1), std::string::npos) << run.err;
      ASSERT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
      EXPECT_EQ(run.out, "{\"verdict\": \"refused\", \"reason\": " +
                             JsonString(run.err.substr(16, run.err.size() - 17)) + "}\n");
    } else {
      EXPECT_EQ(run.out.rfind("{\"verdict\": \"taken\", ", 0), 0u) << run.out;
    }
  }
}

// The frame cap on both sides of a real recording's own length: its frames are taken, one fewer is
// refused. Its reads are far below eight a frame, so the frame cap is what refuses it.
TEST(ReplayVerifyTest, TheFrameCapTakesExactlyItsFrames) {
  ReplayWorld w;
  w.Script("r.txt", MakeRecording(w, 6));
  const ToolRun whole = w.Run({"--verify", w.Path("r.txt")});
  ASSERT_EQ(whole.status, 0) << whole.err;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(whole.out, m, std::regex("\"frames\": ([0-9]+)")));
  const std::uint64_t frames = std::stoull(m[1]);
  ASSERT_GT(frames, 1000u);
  ASSERT_LT(recordings::ParseScript(w.Read("r.txt")).TotalReads(), 4 * frames);
  const ToolRun at = w.Run({"--verify", "--max-frames", std::to_string(frames), w.Path("r.txt")});
  EXPECT_EQ(at.status, 0) << at.err;
  EXPECT_EQ(at.out, whole.out);
  const std::string below = std::to_string(frames - 1);
  const ToolRun under = w.Run({"--verify", "--max-frames", below, w.Path("r.txt")});
  EXPECT_EQ(under.status, 3);
  EXPECT_EQ(under.out.rfind("{\"verdict\": \"refused\", ", 0), 0u) << under.out;
  EXPECT_NE(under.err.find("longer than " + below + " race frames"), std::string::npos) << under.err;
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

// --help states the limits the hall holds to as well (verify_contract.h), and the manual page
// states --help's.
TEST(ReplayVerifyTest, TheHelpStatesTheSharedLimits) {
  const std::string help = replay::kUsageText;
  EXPECT_NE(help.find("more than " + std::to_string(replay::kReadsPerFrame) +
                      "N mouse reads (default: " + std::to_string(replay::kDefaultMaxFrames) + ","),
            std::string::npos)
      << help;
}

}  // namespace
}  // namespace ravonik::testing
