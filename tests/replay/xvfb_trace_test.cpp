// The demo script in a real window on a virtual X server: the very trace it gives headless, and,
// when the server goes away mid-race, a trace that keeps every frame played until then.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <thread>

#include "replay_support.h"
#include "xvfb_support.h"

namespace ravonik::testing {
namespace {

#ifdef RAVONIK_REPLAY_WINDOW

const std::string kDemo = std::string(RAVONIK_REPLAY_SCRIPTS) + "/demo.txt";

std::size_t Lines(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// The first line where two traces part, for a failure message that does not print a session.
std::string FirstDifference(const std::string& a, const std::string& b) {
  std::istringstream in_a(a), in_b(b);
  std::string line_a, line_b;
  for (int n = 1;; ++n) {
    const bool more_a = static_cast<bool>(std::getline(in_a, line_a));
    const bool more_b = static_cast<bool>(std::getline(in_b, line_b));
    if (!more_a && !more_b) return "the same lines";
    if (more_a != more_b || line_a != line_b)
      return "line " + std::to_string(n) + ":\n  " + (more_a ? line_a : "(none)") + "\n  " +
             (more_b ? line_b : "(none)");
  }
}

// A world with the demo's headless trace and a virtual X server.
class ReplayXvfbTraceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Have("Xvfb")) RAVONIK_SKIP_WITHOUT_TOOL("needs Xvfb (Debian package xvfb)");
    const ToolRun run = w.Run({"--trace", w.Path("headless.jsonl"), kDemo});
    ASSERT_EQ(run.status, 0) << run.err;
    headless = w.Read("headless.jsonl");
    // The whole session, up to the quit at the last game-over wait.
    ASSERT_NE(headless.find("\"event\": \"Quit\""), std::string::npos);
    display = StartXvfb(w.dir.path(), started, "1280x1024x24");
    ASSERT_NE(display, "") << "no X server";
  }

  // Starts the demo in a window on the server, with its trace in window.jsonl.
  void StartDemoInTheWindow() {
    ASSERT_TRUE(StartInBackground(
        w.dir.path(), started, "window",
        WindowToolCommand(display, RAVONIK_REPLAY_BINARY, "--window --trace window.jsonl '" + kDemo + "'")));
  }

  ReplayWorld w;
  Started started;
  std::string headless;
  std::string display;
};

TEST_F(ReplayXvfbTraceTest, DemoInAWindowGivesTheHeadlessTraceByteForByte) {
  StartDemoInTheWindow();
  // The demo plays at the game's pace: about 45 s.
  ASSERT_TRUE(WaitFor(w.dir.path() / "window.status", std::chrono::seconds(300)));
  EXPECT_EQ(w.Read("window.status"), "0\n");
  EXPECT_EQ(w.Read("window.out"), "");
  EXPECT_EQ(w.Read("window.err"), kBanner);
  const std::string window = w.Read("window.jsonl");
  EXPECT_TRUE(window == headless) << FirstDifference(window, headless);
}

TEST_F(ReplayXvfbTraceTest, TraceKeepsEveryFrameWhenTheDisplayGoesAwayMidRace) {
  StartDemoInTheWindow();
  // The trace reaches the disk as the race is played, a line or two at a time, not in large
  // pieces. Well into the first game's race, the server ends.
  constexpr std::size_t kLinesBeforeTheLoss = 150;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  std::size_t seen = 0;
  bool seen_part_way = false;
  while ((seen = Lines(w.Read("window.jsonl"))) < kLinesBeforeTheLoss) {
    seen_part_way = seen_part_way || seen > 0;
    ASSERT_FALSE(std::filesystem::exists(w.dir.path() / "window.status")) << w.Read("window.err");
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the trace holds " << seen << " lines";
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(seen_part_way) << "the trace's first " << seen << " lines came all at once";
  std::ifstream pid_file(w.dir.path() / "xvfb.pid");
  pid_t xvfb = 0;
  ASSERT_TRUE(pid_file >> xvfb);
  ASSERT_EQ(::kill(xvfb, SIGTERM), 0);

  ASSERT_TRUE(WaitFor(w.dir.path() / "window.status", std::chrono::seconds(20)));
  EXPECT_EQ(w.Read("window.status"), "1\n");
  EXPECT_EQ(w.Read("window.out"), "");
  EXPECT_EQ(w.Read("window.err"),
            "lost the window: the connection to the X display " + display + " is broken\n");
  // Whole lines, each the headless game's, from the first frame up to the loss.
  const std::string window = w.Read("window.jsonl");
  EXPECT_GE(Lines(window), kLinesBeforeTheLoss);
  EXPECT_LT(Lines(window), Lines(headless));
  EXPECT_TRUE(!window.empty() && window.back() == '\n');
  EXPECT_TRUE(headless.compare(0, window.size(), window) == 0) << FirstDifference(window, headless);
}

#endif

}  // namespace
}  // namespace ravonik::testing
