// The canonical mode: every spelling of a recording (comments, CRLF, spacing, shots, frames or
// reads) gives one form, that form replays the same game and is its own canonical form, and what
// is not a recording is refused.
#include "canonical.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recordings/script.h"
#include "replay_support.h"

namespace ravonik::testing {
namespace {

// The text of a line-by-line rewrite of a script.
template <typename Rewrite>
std::string EachLine(const std::string& text, Rewrite rewrite) {
  // Splits at '\n' and hands each line to rewrite without its end, so rewrite must add its own.
  // The counter goes up before the call, so the first line is number 1.
  std::string out;
  std::size_t at = 0;
  int n = 0;
  while (at < text.size()) {
    // On a last line without '\n', find gives npos: substr then clamps the huge count to the rest
    // of the text, and at moves to text.size(), which ends the loop. A text that does end in '\n'
    // yields no extra empty line.
    const std::size_t end = text.find('\n', at);
    out += rewrite(text.substr(at, end - at), ++n);
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return out;
}

// The same recording spelled in other ways the script reader takes.
std::vector<std::pair<std::string, std::string>> Spellings(const std::string& recording) {
  // Each entry pairs a label for the failure message with a text that must replay as the recording
  // does and give the same canonical form.
  return {
      {"as made", recording},
      {"CRLF line ends", EachLine(recording, [](const std::string& l, int) { return l + "\r\n"; })},
      {"comments and blank lines",
       EachLine(recording,
                [](const std::string& l, int n) { return l + "  # line " + std::to_string(n) + "\n\n"; })},
      {"tabs and leading zeros", EachLine(recording,
                                          [](const std::string& l, int) {
                                            // rfind with position 0 tests for a prefix. Only the X
                                            // value gets the leading zero: "mouse 12 3 L" becomes
                                            // "\tmouse 012 3 L\t".
                                            return l.rfind("mouse ", 0) == 0
                                                       ? "\tmouse 0" + l.substr(6) + "\t\n"
                                                       : l + "\n";
                                          })},
      {"shot lines", EachLine(recording,
                              [](const std::string& l, int n) {
                                // True for reads lines too, so a shot can fall between a mouse
                                // line and its reads. Header lines never get one in front of them,
                                // even when their number is a multiple of 7.
                                const bool mouse = l.rfind("mouse ", 0) == 0 || l.rfind("reads", 0) == 0;
                                return mouse && n % 7 == 0
                                           ? "shot s" + std::to_string(n) + ".raw\n" + l + "\n"
                                           : l + "\n";
                              })},
      {"runs split in two", EachLine(recording,
                                     [](const std::string& l, int) {
                                       if (l.rfind("reads ", 0) != 0) return l + "\n";
                                       const unsigned long n = std::stoul(l.substr(6));
                                       // "reads 5" becomes "reads 1" and "reads 4", which joining
                                       // must add up again. A count below 2 stays whole, since
                                       // splitting "reads 1" would leave a "reads 0".
                                       return n < 2 ? l + "\n"
                                                    : "reads 1\nreads " + std::to_string(n - 1) + "\n";
                                     })},
      {"no format line, no end of line",
       [&] {
         // Drops all that stands before the seed line, then the final '\n', which the recording
         // has to end with for pop_back to leave the last step whole.
         std::string s = recording.substr(recording.find("seed "));
         s.pop_back();
         return s;
       }()},
  };
}

// The canonical answer of the tool for a script: status, the reads line and the form after it.
struct CanonicalRun {
  int status = -1;
  std::string reads_line, form, err;
};
CanonicalRun Canonical(ReplayWorld& w, const std::string& script) {
  w.Script("c.txt", script);
  const ToolRun run = w.Run({"--canonical", w.Path("c.txt")}, false);
  CanonicalRun c{run.status, "", "", run.err};
  // The first line of the output is the reads line and all after it is the form. With no '\n' in
  // the output both stay empty, and status and err tell what happened.
  const std::size_t first = run.out.find('\n');
  if (first != std::string::npos) {
    c.reads_line = run.out.substr(0, first + 1);
    c.form = run.out.substr(first + 1);
  }
  return c;
}

std::string TraceOf(ReplayWorld& w, const std::string& script) {
  w.Script("t.txt", script);
  // Plays the script for real. A shots directory is given because some spellings contain shot
  // lines. Every call overwrites t.txt and t.jsonl, so the trace is returned as a string that
  // outlives the next call.
  const ToolRun run =
      w.Run({"--trace", w.Path("t.jsonl"), "--shots", w.dir.path().string(), w.Path("t.txt")});
  // EXPECT and not ASSERT: GoogleTest's ASSERT macros return without a value and cannot stand in a
  // function that returns a string.
  EXPECT_EQ(run.status, 0) << run.err;
  return w.Read("t.jsonl");
}

TEST(ReplayCanonicalTest, EverySpellingOfARealRecordingGivesOneFormThatReplaysTheSameGame) {
  ReplayWorld w;
  for (const std::uint64_t seed : {2, 5}) {
    SCOPED_TRACE(seed);
    const std::string recording = MakeRecording(w, seed);
    const std::string trace = TraceOf(w, recording);
    // Two empty traces would compare equal, so the comparisons below mean something only once this
    // one is known to have real content.
    ASSERT_GT(trace.size(), 10'000u);
    const CanonicalRun made = Canonical(w, recording);
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(made.reads_line,
              "{\"reads\": " + std::to_string(recordings::ParseScript(recording).TotalReads()) + "}\n");
    EXPECT_EQ(made.form.rfind("format 2\nseed " + std::to_string(seed) + "\n" + DataLines(w) + "mouse ", 0),
              0u)
        << made.form.substr(0, 200);
    for (const char* absent : {"#", "\r", "shot", "frames", "  "})
      EXPECT_EQ(made.form.find(absent), std::string::npos) << absent;
    // Compared inside EXPECT_TRUE, so a mismatch does not print two long traces.
    EXPECT_TRUE(TraceOf(w, made.form) == trace);
    // Its own canonical form.
    const CanonicalRun again = Canonical(w, made.form);
    EXPECT_EQ(again.reads_line, made.reads_line);
    EXPECT_TRUE(again.form == made.form);
    for (const auto& [what, text] : Spellings(recording)) {
      SCOPED_TRACE(what);
      const CanonicalRun c = Canonical(w, text);
      ASSERT_EQ(c.status, 0) << c.err;
      EXPECT_EQ(c.err, "");
      EXPECT_EQ(c.reads_line, made.reads_line);
      EXPECT_TRUE(c.form == made.form);
      EXPECT_TRUE(TraceOf(w, text) == trace);
    }
  }
}

// The form step by step: a run of reads without a move is joined to the one before it; a mouse
// line stays wherever it reports a move, even to the same place (a move cancels a position the
// game has set); a mouse line with no read after it has nothing to answer and goes.
TEST(ReplayCanonicalTest, RunsAreJoinedOnlyWhereNoMoveIsReported) {
  // No format line here, yet the expected form starts with one: CanonicalText adds it.
  const std::string head = "seed 4\ndata RAVONIK.PIC missing\n";
  const std::string canonical_head = "format 2\n" + head;
  struct Case {
    const char* what;
    std::string steps, form;
  };
  // A frame counts as two reads, so the first case gives 3 + 2 * 2 + 1 = 8. Buttons come out in
  // the order L, R, M, whatever order they were written in. In the last case the sum would not fit
  // one line, so the two runs stay apart.
  const Case cases[] = {
      {"reads and frames joined", "mouse 1 2 L\nreads 3\nframes 2\nreads 1\n", "mouse 1 2 L\nreads 8\n"},
      {"a move to the same place", "mouse 1 2 -\nreads 3\nmouse 1 2 -\nreads 3\n",
       "mouse 1 2 -\nreads 3\nmouse 1 2 -\nreads 3\n"},
      {"two mouse lines, one run", "mouse 1 2 -\nmouse 600 199 RML\nreads 2\n",
       "mouse 600 199 LRM\nreads 2\n"},
      {"reads before any mouse line", "reads 5\nmouse 0 0 R\nreads 1\n", "reads 5\nmouse 0 0 R\nreads 1\n"},
      {"a last mouse line unread", "mouse 3 3 -\nreads 1\nmouse 9 9 L\n", "mouse 3 3 -\nreads 1\n"},
      {"a shot between two runs", "mouse 3 3 -\nreads 1\nshot a.png\nreads 2\n", "mouse 3 3 -\nreads 3\n"},
      {"runs too long for one line", "mouse 0 0 -\nreads 2305843009213693951\nreads 2\n",
       "mouse 0 0 -\nreads 2305843009213693951\nreads 2\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string form = replay::CanonicalText(recordings::ParseScript(head + c.steps));
    EXPECT_EQ(form, canonical_head + c.form);
    EXPECT_EQ(replay::CanonicalText(recordings::ParseScript(form)), form);
    // Dropping an unread mouse line or joining runs must not change how many reads the game is
    // given.
    EXPECT_EQ(recordings::ParseScript(form).TotalReads(),
              recordings::ParseScript(head + c.steps).TotalReads());
  }
}

TEST(ReplayCanonicalTest, WhatIsNotARecordingIsRefused) {
  ReplayWorld w;
  const std::string data = DataLines(w);
  struct Case {
    const char* what;
    std::string script, message;
  };
  const Case cases[] = {
      {"a damaged line", "seed 1\n" + data + "mouse 9999 0 -\nreads 1\n", "c.txt:22: mouse X must be 0..639"},
      {"no data lines", "seed 1\nmouse 0 0 R\nreads 1\n", "c.txt: not a recording: it names no data files"},
      {"no seed", data + "mouse 0 0 R\nreads 1\n", "c.txt: not a recording: it names no seed"},
      {"not text at all", std::string("\x89PNG\r\n\x1a\n\0\0", 10), "c.txt:1: unknown command"},
      {"empty", "", "c.txt: not a recording: it names no seed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const CanonicalRun run = Canonical(w, c.script);
    EXPECT_EQ(run.status, 2);
    // A refused script leaves nothing on the output that could be taken for a form.
    EXPECT_EQ(run.reads_line + run.form, "");
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    // The only line break is the last character, so the message is exactly one line.
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
  }
  // This path is never written, so the run fails at reading the file, with the same status as a
  // refused script.
  const ToolRun missing = w.Run({"--canonical", w.Path("nothing.txt")}, false);
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("cannot read"), std::string::npos) << missing.err;
}

}  // namespace
}  // namespace ravonik::testing
