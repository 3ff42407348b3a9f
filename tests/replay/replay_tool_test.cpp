// The replay tool end to end: command line, exit statuses, the game's streams byte for byte, the
// trace, screenshots, the seed, determinism and the timed run.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>

#include "platform/palette.h"
#include "replay_support.h"
#include "support/race_support.h"
#include "trace_rules.h"

namespace ravonik::testing {
namespace {

// Each test builds a ReplayWorld, a temporary folder filled with the standard data, and compares
// the exit status, the two streams and the files a run leaves there with what is expected. Most of
// the work goes through Run, which calls the tool inside the test process; the process tests start
// the built program through the shell instead. Traces are parsed and handed to CheckTraceRules,
// while PNG shots are decoded to bare palette indices for comparison with a drawn screen. Runs in
// one world overwrite files of the same name, so a result must be read before the next run.
const std::string kSeeHelp = "ravonik-replay: see ravonik-replay --help\n";

// A file that cannot be opened gives an empty string, just like an empty file, so callers notice
// it only through a failed comparison of size or content.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The indices are stored row by row from the top, one byte for each pixel. The zero sizes of a
// fresh Png also serve as ReadPng's failure value, so a check of the width fails for a missing or
// broken file.
struct Png {
  png_uint_32 width = 0, height = 0;
  int bit_depth = 0, colour_type = 0;
  std::vector<png_color> palette;
  std::vector<std::uint8_t> indices;
};

// Read position over a whole PNG held in memory. `at` counts the bytes already handed out and
// never exceeds the size of `data`.
struct PngBytes {
  std::string data;
  std::size_t at = 0;
};

// libpng calls this for each piece of input it wants. It must deliver exactly `length` bytes or
// not return at all: png_error does not come back here but jumps to the setjmp in DecodePng. As
// `at` never passes the end, the subtraction cannot wrap below zero.
void ReadBytes(png_structp png, png_bytep out, png_size_t length) {
  auto* in = static_cast<PngBytes*>(png_get_io_ptr(png));
  if (in->data.size() - in->at < length) png_error(png, "short file");
  std::copy_n(in->data.data() + in->at, length, reinterpret_cast<char*>(out));
  in->at += length;
}

// Fills `result` from the PNG bytes; false when libpng rejects them. Only plain data lives on this
// function's stack, as libpng leaves it by a long jump.
bool DecodePng(PngBytes* in, Png* result) {
  // The three null pointers keep libpng's default error handling, which prints the message and
  // then makes the long jump that the setjmp below catches.
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // setjmp gives 0 when it is set up and non-zero when libpng jumps back on an error, so this
  // block runs only for a rejected file. It has to stand before the first read call, which may
  // already jump.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, in, ReadBytes);
  png_read_info(png, info);
  png_get_IHDR(png, info, &result->width, &result->height, &result->bit_depth, &result->colour_type, nullptr,
               nullptr, nullptr);
  png_colorp colours = nullptr;
  int count = 0;
  // The colours belong to libpng and go away with the info structure, so they are copied before
  // the destroy call at the end.
  if (png_get_PLTE(png, info, &colours, &count)) result->palette.assign(colours, colours + count);
  // The buffer must have its full size before the rows are read, as each png_read_row writes
  // straight into it at y * width. The cast makes the product a size_t instead of a 32-bit number.
  result->indices.resize(static_cast<std::size_t>(result->width) * result->height);
  for (png_uint_32 y = 0; y < result->height; ++y)
    png_read_row(png, result->indices.data() + y * result->width, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

// Reads an indexed PNG as written, without any conversion of its indices.
Png ReadPng(const std::string& path) {
  PngBytes in{ReadFile(path)};
  Png result;
  // An error can strike after the size and palette were filled in, so the half-filled result is
  // dropped for an empty one.
  if (!DecodePng(&in, &result)) return Png{};
  return result;
}

// Rows from top to bottom, each from left to right: the same order as a .raw shot and as
// Png::indices, so that all three can be compared directly. A 640 by 480 screen gives 307200
// bytes.
std::string ScreenBytes(const ScreenModel& m) {
  std::string s;
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x) s += static_cast<char>(m.at(x, y));
  return s;
}

std::string DemoScript() {
  return ReadFile(std::string(RAVONIK_REPLAY_SCRIPTS) + "/demo.txt");
}

// A title click, then frames with the mouse at (x, y), then the right button at a button read.
std::string RaceScript(int frames, int x = 320, int y = 100) {
  // RaceScript(1, 200, 60) clicks at the title for one read, plays one frame at (200, 60), then
  // holds the right button there for two reads. Those two reads feed one more frame, the one that
  // quits, so a trace of this script has frames 1 and 2.
  std::ostringstream s;
  s << "mouse 0 0 L\nreads 1\nmouse " << x << " " << y << " -\nframes " << frames << "\nmouse " << x << " "
    << y << " R\nreads 2\n";
  return s.str();
}

TEST(ReplayCommandLineTest, BadCommandLinesAreStatusTwo) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // Some cases fix which complaint wins when several could apply: --canonical with --verify gets
  // the --verify message, and --record with --any-data gets the --record one. The case with '-3'
  // shows that a word after --seed is taken as its value even when it starts with a dash.
  const Case cases[] = {
      {{}, "no script given"},
      {{"--data", "d"}, "no script given"},
      {{"--bogus", "s"}, "unknown option '--bogus'"},
      {{"s", "--seed"}, "--seed needs a value"},
      {{"--seed", "x", "s"}, "--seed needs a number of 0 or more, not 'x'"},
      {{"--seed", "-3", "s"}, "--seed needs a number of 0 or more, not '-3'"},
      {{"--seed", "1", "--seed", "2", "s"}, "--seed given twice"},
      {{"--trace", "t", "--trace", "u", "s"}, "--trace given twice"},
      {{"a", "b"}, "more than one script: 'a' and 'b'"},
      {{"--record", "f", "s"}, "--record takes no script"},
      {{"--record", "f", "--benchmark"},
       "--record goes with --data and --seed only (it always uses the window)"},
      {{"--help", "s"}, "--help takes nothing else"},
      {{"--any-data", "--any-data", "s"}, "--any-data given twice"},
      {{"--record", "f", "--any-data"},
       "--record goes with --data and --seed only (it always uses the window)"},
      {{"--verify"}, "no recording given"},
      {{"--verify", "--trace", "t", "s"}, "--verify goes with --data and --max-frames only"},
      {{"--verify", "--seed", "3", "s"}, "--verify goes with --data and --max-frames only"},
      {{"--verify", "--max-frames", "0", "s"}, "--max-frames needs a number of frames of 1 or more, not '0'"},
      {{"--max-frames", "10", "s"}, "--max-frames goes with --verify only"},
      {{"--shots", "a", "--shots", "b", "s"}, "--shots given twice"},
      {{"--shots", "", "s"}, "--shots needs a directory"},
      {{"--verify", "--shots", "d", "s"}, "--verify goes with --data and --max-frames only"},
      {{"--record", "f", "--shots", "d"}, "--shots goes with a script's replay only"},
      {{"--canonical"}, "no recording given"},
      {{"--canonical", "--data", "d", "s"}, "--canonical takes a recording only"},
      {{"--canonical", "--shots", "d", "s"}, "--canonical takes a recording only"},
      {{"--canonical", "--max-frames", "9", "s"}, "--canonical takes a recording only"},
      {{"--canonical", "--verify", "s"}, "--verify goes with --data and --max-frames only"},
  };
  ReplayWorld w;
  for (const Case& c : cases) {
    // Passing false keeps Run from putting "--data" and the folder in front. The arguments must
    // reach the tool exactly as listed, or the empty command line could not be tested.
    const ToolRun run = w.Run(c.args, false);
    EXPECT_EQ(run.status, 2) << c.message;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "ravonik-replay: " + c.message + "\n" + kSeeHelp);
  }
}

TEST(ReplayCommandLineTest, HelpAndMissingWindow) {
  ReplayWorld w;
  const ToolRun help = w.Run({"--help"}, false);
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out, replay::kUsageText);
  EXPECT_EQ(help.err, "");

  // Without a window backend, --window and --record are refused before anything runs.
  const std::string script = w.Script("s.txt", "mouse 0 0 R\nreads 1\n");
  // `user` is unset in this world, so Run hands the tool an empty window factory, which is how a
  // build without the window backend looks to it.
  const ToolRun window = w.Run({"--window", script});
  EXPECT_EQ(window.status, 2);
  EXPECT_EQ(window.err,
            "ravonik-replay: --window needs the window backend, which this build does not have\n");
  const ToolRun record = w.Run({"--record", w.Path("r.txt")});
  EXPECT_EQ(record.status, 2);
  EXPECT_EQ(record.err,
            "ravonik-replay: --record needs the window backend, which this build does not have\n");
}

TEST(ReplayStatusTest, StatusesAndStreamsByteForByte) {
  struct Case {
    const char* name;
    std::string script;
    std::string removed_file;  // a data file taken away first
    int status;
    // `out` is a pattern for the start of the run-time report, with the address matched
    // separately, and is empty when nothing may be printed. `err` is the exact text.
    std::string out, err;
  };
  const std::string ended = "ravonik-replay: script ended\n";
  // Three outcomes are told apart: 0 with the quit banner when the player quits, 124 with the
  // tool's own message when the script runs out of reads, and 2 with a report on standard output,
  // and no banner, when a data file is missing. The life icon case needs a left click, as that
  // file is missed only once a game starts.
  const Case cases[] = {
      {"quit at the title", "mouse 0 0 R\nreads 1\n", "", 0, "", kBanner},
      {"both buttons at the title quit", "mouse 0 0 LR\nreads 1\n", "", 0, "", kBanner},
      {"quit in a race", RaceScript(5), "", 0, "", kBanner},
      {"empty script", "# nothing\n", "", 124, "", ended},
      {"script ends at the title", "mouse 0 0 M\nreads 50\n", "", 124, "", ended},
      {"script ends in a race", "mouse 0 0 L\nreads 1\nmouse 9 9 -\nframes 20\n", "", 124, "", ended},
      {"script ends at the game-over wait", "mouse 0 0 L\nreads 3\nmouse 0 0 -\nreads 10\n", "", 124, "",
       ended},
      {"missing title picture", "mouse 0 0 R\nreads 1\n", "RAVONIK.PIC", 2, "Runtime error 002", ""},
      {"missing life icon at the game start", "mouse 0 0 L\nreads 1\n", "CARBPROF.ART", 2,
       "Runtime error 002", ""},
  };
  for (const Case& c : cases) {
    // A fresh world for each case brings back the data file that an earlier case removed.
    ReplayWorld w;
    if (!c.removed_file.empty()) w.dir.Remove(c.removed_file);
    const ToolRun run = w.Run({w.Script("s.txt", c.script)});
    EXPECT_EQ(run.status, c.status) << c.name;
    EXPECT_EQ(run.err, c.err) << c.name;
    if (c.out.empty()) {
      EXPECT_EQ(run.out, "") << c.name;
    } else {
      // The run-time report, as the game writes it: "Runtime error 002 at SSSS:OOOO." and CR LF.
      EXPECT_TRUE(std::regex_match(run.out, std::regex(c.out + " at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n")))
          << run.out;
    }
  }
}

TEST(ReplayStatusTest, BadScriptsNameTheirLine) {
  ReplayWorld w;
  const std::string path = w.Script("bad.txt", "seed 3\nmouse 0 0 -\n\nreads 2\nmouse 1 2 Q\n");
  const ToolRun run = w.Run({path});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "ravonik-replay: " + path + ":5: mouse BUTTONS must be '-' or some of L, R and M, not 'Q'\n");

  // A script named "-" comes from standard input, and the dash takes the place of the path in the
  // message.
  const ToolRun from_stdin = w.Run({"-"}, true, "mouse 0 0 -\nreads 1\nwait 5\n");
  EXPECT_EQ(from_stdin.status, 2);
  EXPECT_EQ(from_stdin.err, "ravonik-replay: -:3: unknown command 'wait'\n");

  const ToolRun missing = w.Run({w.Path("none.txt")});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.err,
            "ravonik-replay: cannot read " + w.Path("none.txt") + ": No such file or directory\n");

  const ToolRun no_trace =
      w.Run({"--trace", w.Path("no/such/dir/t.jsonl"), w.Script("good.txt", "mouse 0 0 R\nreads 1\n")});
  EXPECT_EQ(no_trace.status, 2);
  EXPECT_EQ(no_trace.err, "ravonik-replay: cannot write " + w.Path("no/such/dir/t.jsonl") +
                              ": No such file or directory\n");
}

TEST(ReplayTraceTest, FirstFramesFollowTheRules) {
  ReplayWorld w;
  // Mouse (200, 60): gear 4, car column 3/8 * 200 + 24 = 99. The score adds the gear each frame
  // begins in: the round's gear 1 first, then 4.
  const ToolRun run = w.Run({"--trace", w.Path("t.jsonl"), w.Script("s.txt", RaceScript(1, 200, 60))});
  ASSERT_EQ(run.status, 0);
  const std::string trace = w.Read("t.jsonl");
  const std::vector<TraceLine> lines = ParseTrace(trace);
  // Two event lines for the start, two frames and the closing Quit. The first frame is therefore
  // lines[2], which the next check relies on.
  ASSERT_EQ(lines.size(), 5u) << trace;
  // The first car passed the bottom at once and came back at a random column.
  const long long x1 = lines[2].Place("Traffic", 0).second;
  EXPECT_GE(x1, 20);
  EXPECT_LE(x1, 259);
  // Builds a frame line with the exact key order and spacing of the trace, so the comparison below
  // also fixes the format. The arguments are the values that change between the two frames; the
  // rest is written into the text.
  const auto frame = [&](int n, int score, int clock, int edge, int y1, int y2, int y3, int by, int oy,
                         const char* next) {
    return "{\"frame\": " + std::to_string(n) + ", \"Gear\": 4, \"Score\": " + std::to_string(score) +
           ", \"Clock\": " + std::to_string(clock) +
           ", \"UsedLives\": 0, \"PlayerX\": 99, \"PreviousX\": 99, \"EdgeIndex\": " + std::to_string(edge) +
           ", \"ShownGear\": 4, \"BonusHidden\": false, \"BonusCollected\": false, \"Traffic\": [[" +
           std::to_string(y1) + ", " + std::to_string(x1) + "], [" + std::to_string(y2) + ", 80], [" +
           std::to_string(y3) + ", 130]], \"Bonus\": [" + std::to_string(by) + ", 180], \"Obstacle\": [" +
           std::to_string(oy) + ", 230], \"next\": \"" + next + "\"}\n";
  };
  // In gear 4 the cars move 8 rows a frame (11 to 19, 128 to 136, 248 to 256), the bonus and the
  // obstacle 4 rows, and the edge index goes up by 4. The score is 1 after the first frame and 1 +
  // 4 = 5 after the second, while the clock loses 1 a frame.
  EXPECT_EQ(trace,
            "{\"frame\": 0, \"event\": \"GameStart\"}\n"
            "{\"frame\": 0, \"event\": \"RoundStart\"}\n" +
                frame(1, 1, 2999, 4, 11, 128, 248, 54, 284, "RaceFrame") +
                frame(2, 5, 2998, 8, 19, 136, 256, 58, 288, "Quit") +
                "{\"frame\": 2, \"event\": \"Quit\"}\n");
  EXPECT_TRUE(CheckTraceRules(lines).empty());
}

TEST(ReplayTraceTest, SeedComesFromTheCommandLineThenTheScriptThenOne) {
  ReplayWorld w;
  // Each call writes over the same script and trace files, so the trace is returned as text rather
  // than compared on disk later.
  const auto trace_of = [&](const std::string& script, std::vector<std::string> extra) {
    extra.push_back("--trace");
    extra.push_back(w.Path("t.jsonl"));
    extra.push_back(w.Script("s.txt", script));
    const ToolRun run = w.Run(extra);
    EXPECT_EQ(run.status, 0);
    return w.Read("t.jsonl");
  };
  const std::string race = RaceScript(300, 100, 20);
  const std::string seed5 = trace_of("seed 5\n" + race, {});
  EXPECT_EQ(trace_of(race, {"--seed", "5"}), seed5);
  EXPECT_EQ(trace_of("seed 6\n" + race, {"--seed", "5"}), seed5);
  // Without this check the equalities around it would also hold for a tool that ignored the seed
  // altogether.
  EXPECT_NE(trace_of("seed 6\n" + race, {}), seed5);
  EXPECT_EQ(trace_of(race, {}), trace_of("seed 1\n" + race, {}));
}

TEST(ReplayShotTest, ShotsShowTheScreenAtTheNextRead) {
  ReplayWorld w;
  const std::string script = "shot title.raw\nshot ./title.png\nmouse 0 0 R\nreads 1\nshot never.png\n";
  const ToolRun run = w.Run({"--shots", w.dir.path().string(), w.Script("s.txt", script)});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, kBanner + "ravonik-replay: " + w.Path("s.txt") +
                         ":5: shot never.png not taken: the game ended before its next mouse read\n");

  // At the title's first read the screen is the title screen, every pixel as drawn.
  const std::string title = ScreenBytes(ScreenModel::TitleScreen());
  const std::string raw = w.Read("title.raw");
  ASSERT_EQ(raw.size(), 307200u);
  // Compared inside EXPECT_TRUE, so that a failure does not print two whole screens.
  EXPECT_TRUE(raw == title);

  const Png png = ReadPng(w.Path("title.png"));
  EXPECT_EQ(png.width, 640u);
  EXPECT_EQ(png.height, 480u);
  EXPECT_EQ(png.bit_depth, 8);
  EXPECT_EQ(png.colour_type, PNG_COLOR_TYPE_PALETTE);
  ASSERT_EQ(png.palette.size(), 256u);
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(png.palette[i].red, DefaultPalette()[i].r) << i;
    EXPECT_EQ(png.palette[i].green, DefaultPalette()[i].g) << i;
    EXPECT_EQ(png.palette[i].blue, DefaultPalette()[i].b) << i;
  }
  // The indices are compared as stored, so two palette entries of the same colour still count as
  // different pixels.
  EXPECT_TRUE(std::string(png.indices.begin(), png.indices.end()) == title);
  EXPECT_FALSE(std::ifstream(w.Path("never.png")).good());
}

TEST(ReplayShotTest, UnwritableShotStopsTheRun) {
  ReplayWorld w;
  const ToolRun run = w.Run(
      {"--shots", w.dir.path().string(), w.Script("s.txt", "shot missing/x.png\nmouse 0 0 R\nreads 1\n")});
  // The name stays inside the folder and passes the check made before the play; only the writing
  // fails, as "missing" does not exist. That is status 125 during the run, not the 2 of a refused
  // script.
  EXPECT_EQ(run.status, 125);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "ravonik-replay: cannot write " + w.Path("missing/x.png") + ": No such file or directory\n");
}

// A script cannot write outside the folder its user names: a shot line that would leave it, or any
// shot line without --shots, is refused before the game starts, and nothing is written anywhere.
TEST(ReplayShotTest, ShotsThatWouldLeaveTheFolderAreRefusedBeforeThePlay) {
  ReplayWorld w;
  // "sub" must exist, so that a missing first.png below means the shot was refused and not that it
  // could not be written.
  std::filesystem::create_directories(w.dir.path() / "shots" / "sub");
  const std::string shots = w.Path("shots");
  const std::string outside = w.Path("outside.png");
  struct Case {
    const char* what;
    std::string name;
    std::vector<std::string> extra;
    std::string reason;
  };
  // Any '..' component is refused, even in "sub/../x.png", which would end up inside the folder
  // again.
  const Case cases[] = {
      {"an absolute path", outside, {"--shots", shots}, "not an absolute path"},
      {"a climb out", "../outside.png", {"--shots", shots}, "not a '..' component"},
      {"a climb inside a name", "sub/../../outside.png", {"--shots", shots}, "not a '..' component"},
      {"a climb that comes back", "sub/../x.png", {"--shots", shots}, "not a '..' component"},
      {"no folder named", "x.png", {}, "screenshots are written only with --shots DIR"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The bad shot is the second: the first, allowed, shows that none is taken once one is refused.
    std::vector<std::string> args = c.extra;
    args.push_back(w.Script(
        "s.txt", "shot sub/first.png\nmouse 0 0 -\nreads 2\nshot " + c.name + "\nmouse 0 0 R\nreads 1\n"));
    const ToolRun run = w.Run(args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    // Without a folder every shot is refused, the first one first.
    const std::string refused = c.extra.empty() ? "1: shot sub/first.png" : "4: shot " + c.name;
    EXPECT_EQ(run.err,
              "ravonik-replay: " + w.Path("s.txt") + ":" + refused + " refused: " +
                  (c.extra.empty() ? "" : "a screenshot's name must stay inside the --shots folder, ") +
                  c.reason + "\n");
    EXPECT_FALSE(std::filesystem::exists(outside));
    EXPECT_FALSE(std::filesystem::exists(w.dir.path() / "shots" / "sub" / "first.png"));
    EXPECT_FALSE(std::filesystem::exists(w.dir.path() / "x.png"));
  }
  // A name in a folder below is taken; a link inside the folder that leads out of it is not
  // followed when the shot is written.
  std::filesystem::create_directory_symlink(w.dir.path(), w.dir.path() / "shots" / "out");
  const ToolRun below =
      w.Run({"--shots", shots, w.Script("s.txt", "shot sub/first.png\nmouse 0 0 R\nreads 1\n")});
  EXPECT_EQ(below.status, 0) << below.err;
  EXPECT_EQ(ReadPng(w.Path("shots/sub/first.png")).width, 640u);
  // This name is neither absolute nor has a '..', so it is accepted at the start and fails only at
  // the write, with 125. The link leads to the world's own folder, so following it would create
  // the very file that `outside` names.
  const ToolRun linked =
      w.Run({"--shots", shots, w.Script("s.txt", "shot out/outside.png\nmouse 0 0 R\nreads 1\n")});
  EXPECT_EQ(linked.status, 125);
  EXPECT_NE(linked.err.find("cannot write " + shots + "/out/outside.png"), std::string::npos) << linked.err;
  EXPECT_FALSE(std::filesystem::exists(outside));
}

// The demo script with shots put in before some of its reads lines.
std::string DemoWithShots(const std::string& tag) {
  std::istringstream in(DemoScript());
  std::ostringstream out;
  std::string line;
  int reads_lines = 0;
  while (std::getline(in, line)) {
    // The count goes up only for lines that start with "reads", as the && stops before it for
    // others. Every 15th such line gets a shot in front, so tag "a" gives a15.raw, a30.raw and so
    // on.
    if (line.rfind("reads", 0) == 0 && ++reads_lines % 15 == 0)
      out << "shot " << tag << reads_lines << ".raw\n";
    out << line << "\n";
  }
  return out.str();
}

TEST(ReplayDeterminismTest, SameScriptAndSeedGiveTheSameTraceAndScreens) {
  ReplayWorld w;
  std::vector<std::string> traces;
  // The tag goes into the names of the script, the trace and the shots, so the second run does not
  // write over the first one's files in the shared folder.
  for (const std::string tag : {"a", "b"}) {
    const ToolRun run = w.Run({"--trace", w.Path(tag + ".jsonl"), "--shots", w.dir.path().string(),
                               w.Script(tag + ".txt", DemoWithShots(tag))});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, kBanner);
    traces.push_back(w.Read(tag + ".jsonl"));
  }
  // Rules out that the two traces agree merely because both are empty or cut short.
  EXPECT_GT(traces[0].size(), 100'000u);
  EXPECT_TRUE(traces[0] == traces[1]);
  int shots = 0;
  std::string previous;
  // The loop ends at the first missing number, so it would pass without comparing anything if no
  // shot were written. The count checked after it demands at least a15, a30, a45 and a60.
  for (int n = 15; std::ifstream(w.Path("a" + std::to_string(n) + ".raw")).good(); n += 15, ++shots) {
    const std::string a = w.Read("a" + std::to_string(n) + ".raw");
    EXPECT_EQ(a.size(), 307200u);
    EXPECT_TRUE(a == w.Read("b" + std::to_string(n) + ".raw")) << n;
    EXPECT_NE(a, previous) << n;  // the screens do change along the game
    previous = a;
  }
  EXPECT_GE(shots, 4);
}

TEST(ReplayDemoTest, DemoPlaysAWholeSessionByTheRules) {
  ReplayWorld w;
  const ToolRun run = w.Run({"--trace", w.Path("demo.jsonl"), w.Script("demo.txt", DemoScript())});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, kBanner);
  const std::vector<TraceLine> trace = ParseTrace(w.Read("demo.jsonl"));
  TraceSummary summary;
  const std::vector<std::string> problems = CheckTraceRules(trace, &summary);
  // The message is evaluated only when the check fails, so front() is never called on an empty
  // list.
  EXPECT_TRUE(problems.empty()) << problems.size() << " problems, first: " << problems.front();
  EXPECT_EQ(summary.games, 2);
  EXPECT_GE(summary.events["BonusPickup"], 3);
  EXPECT_EQ(summary.events["CrashSequence"], 2);
  EXPECT_EQ(summary.events["ClockExpiry"], 1);
  EXPECT_EQ(summary.events["GameOver"], 2);
  EXPECT_EQ(summary.events["Quit"], 1);
  EXPECT_GT(summary.frames, 3000u);
  // Has to be an ASSERT: back() on an empty trace is undefined.
  ASSERT_FALSE(trace.empty());
  EXPECT_EQ(trace.back().fields.at("event").Text(), "Quit");
}

// The rules catch a trace that is wrong in any one of these ways.
TEST(ReplayDemoTest, RulesRejectAlteredTraces) {
  ReplayWorld w;
  ASSERT_EQ(w.Run({"--trace", w.Path("demo.jsonl"), w.Script("demo.txt", DemoScript())}).status, 0);
  const std::string text = w.Read("demo.jsonl");
  // The unaltered trace must pass first, or a rejection below would say nothing about the
  // alteration.
  ASSERT_TRUE(CheckTraceRules(ParseTrace(text)).empty());

  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // Gives the index of the first line that contains the needle. When there is none the test is
  // marked as failed and 0 is returned, in braces as std::size_t so that both returns have the
  // same type.
  const auto find = [&](const std::string& needle, std::size_t from = 0) {
    for (std::size_t i = from; i < lines.size(); ++i)
      if (lines[i].find(needle) != std::string::npos) return i;
    ADD_FAILURE() << "no line with " << needle;
    return std::size_t{0};
  };
  // Changes the first match only and returns the text untouched when there is none. An alteration
  // that misses its target thus leaves a valid trace, and its case fails instead of passing
  // unnoticed.
  const auto replace = [](std::string s, const std::string& from, const std::string& to) {
    const std::size_t at = s.find(from);
    return at == std::string::npos ? s : s.replace(at, from.size(), to);
  };
  // The crash is searched with its "event" key because the frame before it also names
  // CrashSequence, as its "next" value. That frame is the line crash - 1, which one of the cases
  // alters.
  const std::size_t pickup = find("BonusPickup"), expiry = find("ClockExpiry"),
                    crash = find("\"event\": \"CrashSequence\"");
  const std::size_t frame = pickup + 5;
  struct Case {
    const char* name;
    std::function<void(std::vector<std::string>&)> alter;
  };
  // The score and edge cases put a digit 1 in front of the number instead of adding one: an edge
  // index of 4 becomes 14.
  const Case cases[] = {
      {"score off by one", [&](auto& l) { l[frame] = replace(l[frame], "\"Score\": ", "\"Score\": 1"); }},
      {"a missing pick-up", [&](auto& l) { l.erase(l.begin() + static_cast<long>(pickup)); }},
      {"a missing clock expiry", [&](auto& l) { l.erase(l.begin() + static_cast<long>(expiry)); }},
      {"a frame skipped", [&](auto& l) { l.erase(l.begin() + static_cast<long>(frame)); }},
      {"a frame told to go on after a crash",
       [&](auto& l) {
         l[crash - 1] = replace(l[crash - 1], "\"next\": \"CrashSequence\"", "\"next\": \"RaceFrame\"");
       }},
      {"the edge phase wrong",
       [&](auto& l) { l[frame] = replace(l[frame], "\"EdgeIndex\": ", "\"EdgeIndex\": 1"); }},
      {"a car that did not move",
       [&](auto& l) {
         // Joins the start of the later frame to the end of the earlier one from "Traffic" on.
         // With the key order of a frame line this takes over the bonus, the obstacle and "next"
         // as well as the cars.
         l[frame + 1] = l[frame + 1].substr(0, l[frame + 1].find("\"Traffic\"")) +
                        l[frame].substr(l[frame].find("\"Traffic\""));
       }},
      {"events swapped", [&](auto& l) { std::swap(l[crash], l[crash + 1]); }},
  };
  for (const Case& c : cases) {
    // Each case works on its own copy, so the alterations do not add up and the line numbers found
    // above stay right.
    std::vector<std::string> altered = lines;
    c.alter(altered);
    std::string joined;
    for (const std::string& l : altered) joined += l + "\n";
    EXPECT_FALSE(CheckTraceRules(ParseTrace(joined)).empty()) << c.name;
  }
}

TEST(ReplayBenchmarkTest, BenchmarkLineEndsTheRun) {
  ReplayWorld w;
  const ToolRun run =
      w.Run({"--benchmark", "--trace", w.Path("demo.jsonl"), w.Script("demo.txt", DemoScript())});
  ASSERT_EQ(run.status, 0);
  // Must hold before the substr below, which throws when the stream is shorter than the banner.
  ASSERT_EQ(run.err.compare(0, kBanner.size(), kBanner), 0);
  const std::string line = run.err.substr(kBanner.size());
  std::smatch m;
  // The match refers to characters inside `line`, so `line` has to be a named string that lives as
  // long as `m`.
  ASSERT_TRUE(std::regex_match(
      line, m,
      std::regex(
          "frames: ([0-9]+)  seconds: [0-9]+\\.[0-9]{3}  frames/s: [0-9]+  us/frame: [0-9]+\\.[0-9]{3}\n")))
      << line;
  // Event lines share the trace with the frames and are left out, as the benchmark counts frames
  // only.
  std::uint64_t frame_lines = 0;
  for (const TraceLine& l : ParseTrace(w.Read("demo.jsonl"))) frame_lines += l.IsEvent() ? 0 : 1;
  EXPECT_EQ(std::stoull(m[1]), frame_lines);

  // A run cut short still ends with the line, after the tool's message.
  const ToolRun cut =
      w.Run({"--benchmark", w.Script("s.txt", "mouse 0 0 L\nreads 1\nmouse 0 0 -\nframes 7\n")});
  // The script ends before anyone quits, so no banner comes first, and the count is exactly the 7
  // frames it asked for.
  EXPECT_EQ(cut.status, 124);
  EXPECT_TRUE(std::regex_match(cut.err, std::regex("ravonik-replay: script ended\nframes: 7  seconds: .*\n")))
      << cut.err;
}

TEST(ReplayProcessTest, TheProgramsStatusStreamsAndRelativeShots) {
  ReplayWorld w;
  w.Script("s.txt", "shot here.png\nmouse 0 0 -\nreads 3\n");
  // The cd makes "--data ." and "--shots ." mean the world's folder. The echo after the semicolon
  // saves the tool's status in a file and ends with 0 itself, so std::system gives 0 even when the
  // tool ends with 124.
  const std::string command = "cd '" + w.dir.path().string() + "' && '" + RAVONIK_REPLAY_BINARY +
                              "' --data . --shots . s.txt >out.txt 2>err.txt; echo $? >status.txt";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(w.Read("status.txt"), "124\n");
  EXPECT_EQ(w.Read("out.txt"), "");
  EXPECT_EQ(w.Read("err.txt"), "ravonik-replay: script ended\n");
  // The shot was taken at the first of the three reads, so it is there although the run ended with
  // 124.
  EXPECT_EQ(ReadPng(w.Path("here.png")).width, 640u);

  w.Script("q.txt", "mouse 0 0 R\nreads 1\n");
  const std::string quit = "cd '" + w.dir.path().string() + "' && '" + RAVONIK_REPLAY_BINARY +
                           "' --data . q.txt >out.txt 2>err.txt; echo $? >status.txt";
  ASSERT_EQ(std::system(quit.c_str()), 0);
  EXPECT_EQ(w.Read("status.txt"), "0\n");
  EXPECT_EQ(w.Read("err.txt"), kBanner);
}

TEST(ReplayProcessTest, ScreenshotScriptTakesItsFourPictures) {
  ReplayWorld w;
  // The script's path is used after the cd, so RAVONIK_REPLAY_SCRIPTS has to be an absolute path.
  const std::string command = "cd '" + w.dir.path().string() + "' && '" + RAVONIK_REPLAY_BINARY +
                              "' --data . --shots . '" + RAVONIK_REPLAY_SCRIPTS +
                              "/screenshots.txt' >out.txt 2>err.txt; echo $? >status.txt";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(w.Read("status.txt"), "0\n");
  EXPECT_EQ(w.Read("err.txt"), kBanner);  // every shot taken
  for (const char* name : {"title.png", "race.png", "crash.png", "gameover.png"}) {
    // A picture that is missing or cannot be decoded comes back with width 0 and fails the checks
    // by name.
    const Png png = ReadPng(w.Path(name));
    EXPECT_EQ(png.width, 640u) << name;
    EXPECT_EQ(png.height, 480u) << name;
  }
}

}  // namespace
}  // namespace ravonik::testing
