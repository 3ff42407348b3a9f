// Mouse scripts: what each command makes of the reads, how reads are answered, the errors with
// their line numbers, and the run-length coding of a recording.
#include "recordings/script.h"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

#include "recordings/script_mouse.h"
#include "recordings/script_recorder.h"

namespace ravonik::recordings {
namespace {

// Every read a script answers, as "x,y,buttons" with a '*' when it counts as a move.
std::vector<std::string> Answers(const std::string& text, std::vector<std::string>* shots = nullptr) {
  const Script script = ParseScript(text);
  ScriptMouse mouse(script, [&](const ScriptStep& s) {
    if (shots) shots->push_back(s.shot_path + "@" + std::to_string(s.line));
  });
  std::vector<std::string> out;
  MouseSample sample;
  bool moved = false;
  // The loop has to run until NextRead returns false, because a shot standing after the last count
  // is handed over during that final call. The sample left by that call is not an answer and is
  // not listed.
  while (mouse.NextRead(sample, moved))
    out.push_back(std::to_string(sample.x) + "," + std::to_string(sample.y) + "," +
                  ButtonLetters(sample.buttons) + (moved ? "*" : ""));
  return out;
}

TEST(ScriptTest, CommandsAnswerReads) {
  struct Case {
    const char* text;
    std::vector<std::string> reads;
  };
  // A frame stands for two reads, so "frames 2" expects four answers with the star on the first
  // alone. Buttons come back in a fixed order: "RL" is answered as "LR".
  const Case cases[] = {
      {"", {}},
      {"# only a comment\n\n   \n", {}},
      {"mouse 1 2 L\nreads 3\n", {"1,2,L*", "1,2,L", "1,2,L"}},
      {"mouse 1 2 -\nframes 2\n", {"1,2,-*", "1,2,-", "1,2,-", "1,2,-"}},
      // Reads before any mouse command report the driver's zero state.
      {"reads 2\n", {"0,0,-", "0,0,-"}},
      // A second count without a new mouse command goes on without a move.
      {"mouse 639 199 LRM\nreads 1\nreads 1\n", {"639,199,LRM*", "639,199,LRM"}},
      {"mouse 5 6 RL # both\r\nreads 1 # one\r\n", {"5,6,LR*"}},
      {"\tmouse\t7  8   M\nreads\t1", {"7,8,M*"}},
      // The last mouse command without a count answers nothing.
      {"mouse 1 1 -\nreads 1\nmouse 2 2 L\n", {"1,1,-*"}},
      {"seed 9\nmouse 0 0 -\nreads 1\n", {"0,0,-*"}},
      {"format 2\nseed 9\nmouse 0 0 -\nreads 1\n", {"0,0,-*"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Answers(c.text), c.reads) << c.text;
}

TEST(ScriptTest, SeedLineAndTotals) {
  // This is 2^64 - 1, the largest seed that fits 64 bits; one more is refused in
  // ErrorsNameTheLine. The comment line above it does not stop seed from being the first command.
  EXPECT_EQ(ParseScript("# comment first\nseed 18446744073709551615\n").seed, 18446744073709551615u);
  // A script that does not say its format is of the first version, and plays the same.
  EXPECT_EQ(ParseScript("seed 4\nreads 1\n").format, 1u);
  EXPECT_EQ(ParseScript("# recorded\nformat 1\nseed 4\n").format, 1u);
  EXPECT_EQ(ParseScript("format 2\nseed 4\n").seed, 4u);
  EXPECT_EQ(ParseScript("format 2\n").format, kRecordingFormat);
  // Without a seed line the optional stays empty, which keeps "no seed given" apart from a seed of
  // 0.
  EXPECT_FALSE(ParseScript("mouse 0 0 -\n").seed.has_value());
  // 3 reads, 4 frames of 2 reads and 1 read make 3 + 8 + 1 = 12; the shot adds none.
  EXPECT_EQ(ParseScript("reads 3\nframes 4\nshot a.png\nreads 1\n").TotalReads(), 12u);
}

TEST(ScriptTest, ShotsWaitForTheNextRead) {
  std::vector<std::string> shots;
  const auto reads =
      Answers("shot a.png\nmouse 1 1 -\nreads 2\nshot b.raw\nshot c.PNG\nreads 1\nshot end.raw\n", &shots);
  EXPECT_EQ(reads.size(), 3u);
  // The last shot is taken when a read comes after the script's end, just before it runs out.
  EXPECT_EQ(shots, (std::vector<std::string>{"a.png@1", "b.raw@4", "c.PNG@5", "end.raw@7"}));

  // Shots the game never reached are the ones reported as not taken.
  const Script script = ParseScript("mouse 1 1 -\nreads 2\nshot late.png\nreads 1\n");
  // No callback is given here, yet a shot still counts as taken once the reads pass it, which the
  // last check relies on.
  ScriptMouse mouse(script, nullptr);
  MouseSample sample;
  bool moved;
  ASSERT_TRUE(mouse.NextRead(sample, moved));
  ASSERT_EQ(mouse.ShotsNotTaken().size(), 1u);
  EXPECT_EQ(mouse.ShotsNotTaken()[0]->line, 3);
  // The second read completes "reads 2" and the third is the one after the shot, so both are made
  // before the list is expected to be empty.
  ASSERT_TRUE(mouse.NextRead(sample, moved));
  ASSERT_TRUE(mouse.NextRead(sample, moved));
  EXPECT_TRUE(mouse.ShotsNotTaken().empty());
}

TEST(ScriptTest, ErrorsNameTheLine) {
  struct Case {
    const char* text;
    int line;
    const char* message;
  };
  // Numbers too large for 64 bits get the same message as text that is no number: 2^64 as a seed
  // is refused like "-1". Limits are tried one step outside, such as X 640 against 0..639 and Y
  // 200 against 0..199.
  const Case cases[] = {
      {"jump 1\n", 1, "unknown command 'jump'"},
      {"\n# fine\nMOUSE 1 1 -\n", 3, "unknown command 'MOUSE'"},
      {"mouse 0 0 -\nseed 3\n", 2, "seed must be the first command, or follow the format line"},
      {"format 2\nmouse 0 0 -\nseed 3\n", 3, "seed must be the first command, or follow the format line"},
      {"seed 3\nformat 2\n", 2, "format must be the first command"},
      {"format 2\nformat 2\n", 2, "format must be the first command"},
      {"# later\nformat 3\nseed 1\n", 2,
       "this recording is in format 3, newer than this program reads (format 1 to 2)"},
      {"format 18446744073709551615\n", 1,
       "this recording is in format 18446744073709551615, newer than this program reads (format 1 to 2)"},
      {"format 0\n", 1, "format must be a version of 1 or more, not '0'"},
      {"format two\n", 1, "format must be a version of 1 or more, not 'two'"},
      {"format\n", 1, "format takes one number: format N"},
      {"seed -1\n", 1, "seed must be a number of 0 or more, not '-1'"},
      {"seed 18446744073709551616\n", 1, "seed must be a number of 0 or more, not '18446744073709551616'"},
      {"seed\n", 1, "seed takes one number: seed N"},
      {"mouse 640 0 -\n", 1, "mouse X must be 0..639, not '640'"},
      {"mouse 0 200 -\n", 1, "mouse Y must be 0..199, not '200'"},
      {"mouse +1 0 -\n", 1, "mouse X must be 0..639, not '+1'"},
      {"mouse 0 0 X\n", 1, "mouse BUTTONS must be '-' or some of L, R and M, not 'X'"},
      {"mouse 0 0 LL\n", 1, "mouse BUTTONS must be '-' or some of L, R and M, not 'LL'"},
      {"mouse 0 0 l\n", 1, "mouse BUTTONS must be '-' or some of L, R and M, not 'l'"},
      {"mouse 0 0\n", 1, "mouse takes X Y BUTTONS"},
      {"mouse 0 0 - L\n", 1, "mouse takes X Y BUTTONS"},
      {"reads 0\n", 1, "reads needs a count of 1 or more, not '0'"},
      {"reads 1\nframes x\n", 2, "frames needs a count of 1 or more, not 'x'"},
      {"reads 1 2\n", 1, "reads takes one count"},
      {"frames 99999999999999999999\n", 1, "frames needs a count of 1 or more, not '99999999999999999999'"},
      {"shot screen.bmp\n", 1, "shot file must end in .png or .raw: 'screen.bmp'"},
      {"shot .png\n", 1, "shot file must end in .png or .raw: '.png'"},
      {"shot a.png b.png\n", 1, "shot takes one file name"},
      {"reads 1\n\n\n\nbad\n", 5, "unknown command 'bad'"},
      // Bytes of a damaged file are quoted readably.
      {"reads 1\n\x01\xff go\n", 2, "unknown command '\\x01\\xFF'"},
      {"mouse 1\x7f 0 -\n", 1, "mouse X must be 0..639, not '1\\x7F'"},
      {"seed 1\ndata RAVONIK.PIC missing\nmouse 0 0 -\ndata CARPIC_1.ART missing\n", 4,
       "data lines must come before the mouse commands"},
      {"data RAVONIK.PIC\n", 1,
       "data takes a file name and its digest: data NAME SHA256, or data NAME missing"},
      {"data ravonik.pic missing\n", 1, "data names one of the game's twenty data files, not 'ravonik.pic'"},
      {"data ../RAVONIK.PIC missing\n", 1,
       "data names one of the game's twenty data files, not '../RAVONIK.PIC'"},
      {"data CARPIC_1.ART missing\ndata CARPIC_1.ART missing\n", 2, "data file CARPIC_1.ART is named twice"},
      {"data RAVONIK.PIC MISSING\n", 1,
       "data needs a SHA-256 of 64 lower-case hexadecimal digits or 'missing', not 'MISSING'"},
      // One digit short, and upper-case digits.
      {"data RAVONIK.PIC 123456789012345678901234567890123456789012345678901234567890123\n", 1,
       "data needs a SHA-256 of 64 lower-case hexadecimal digits or 'missing', not "
       "'123456789012345678901234567890123456789012345678901234567890123'"},
      {"data RAVONIK.PIC ABCDEF7890123456789012345678901234567890123456789012345678901234\n", 1,
       "data needs a SHA-256 of 64 lower-case hexadecimal digits or 'missing', not "
       "'ABCDEF7890123456789012345678901234567890123456789012345678901234'"},
      {"data RAVONIK.PIC missing\nseed 3\n", 2, "seed must be the first command, or follow the format line"},
  };
  for (const Case& c : cases) {
    try {
      ParseScript(c.text);
      // Reached only when ParseScript returns normally, since a throw jumps straight to the
      // handler. ADD_FAILURE does not stop the test, so the later cases still run.
      ADD_FAILURE() << "no error for: " << c.text;
    } catch (const ScriptError& e) {
      EXPECT_EQ(e.line(), c.line) << c.text;
      // Both sides are C strings, so EXPECT_STREQ is needed to compare their characters; EXPECT_EQ
      // would compare the pointers.
      EXPECT_STREQ(e.what(), c.message) << c.text;
    }
  }
}

const std::string kDigestA(64, 'a'), kDigestB =
                                         "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

TEST(ScriptTest, DataLinesNameTheFilesAndTheirDigests) {
  const Script script = ParseScript("# recorded\nseed 5\ndata RAVONIK.PIC " + kDigestA +
                                    "\n\ndata CARDEAD7.ART missing # gone\nmouse 1 1 -\nreads 1\n");
  EXPECT_EQ(script.seed, 5u);
  // The third value is the line of the data command, 3 and 5 here, because the comment line and
  // the blank line are counted. The word "missing" becomes an empty optional, and the trailing
  // comment is dropped.
  EXPECT_EQ(script.data,
            (std::vector<DataDigest>{{"RAVONIK.PIC", kDigestA, 3}, {"CARDEAD7.ART", std::nullopt, 5}}));
  EXPECT_EQ(script.TotalReads(), 1u);
  // A script without a seed may still name its files; a script without data lines names none.
  EXPECT_EQ(ParseScript("data KPDPIC_1.ART missing\n").data.size(), 1u);
  EXPECT_TRUE(ParseScript("seed 1\nmouse 0 0 -\nreads 1\n").data.empty());
}

TEST(ScriptTest, DataMismatchNamesTheFirstFileThatDiffers) {
  const std::vector<DataDigest> recorded = {{"RAVONIK.PIC", kDigestA, 3}, {"CARBPROF.ART", std::nullopt, 4}};
  struct Case {
    const char* name;
    std::vector<DataDigest> found;
    std::optional<std::string> mismatch;
  };
  // The comparison follows the recorded list: an extra file in the found list, such as
  // CARPIC_1.ART, is no mismatch, and a file absent from the found list counts as missing. The
  // found entries give no line, so the number in the message comes from the recorded side.
  const Case cases[] = {
      {"the same files",
       {{"RAVONIK.PIC", kDigestA}, {"CARBPROF.ART", std::nullopt}, {"CARPIC_1.ART", kDigestB}},
       std::nullopt},
      {"another picture",
       {{"RAVONIK.PIC", kDigestB}, {"CARBPROF.ART", std::nullopt}},
       "3: data file RAVONIK.PIC is not the one recorded: recorded " + kDigestA + ", found " + kDigestB},
      {"missing now",
       {{"RAVONIK.PIC", std::nullopt}, {"CARBPROF.ART", std::nullopt}},
       "3: data file RAVONIK.PIC is not the one recorded: recorded " + kDigestA + ", found missing"},
      {"not found at all",
       {},
       "3: data file RAVONIK.PIC is not the one recorded: recorded " + kDigestA + ", found missing"},
      {"present where it was missing",
       {{"RAVONIK.PIC", kDigestA}, {"CARBPROF.ART", kDigestB}},
       "4: data file CARBPROF.ART is not the one recorded: recorded missing, found " + kDigestB},
  };
  for (const Case& c : cases) {
    const std::optional<ScriptError> mismatch = DataMismatch(recorded, c.found);
    EXPECT_EQ(mismatch ? std::optional(LineAndMessage(*mismatch)) : std::nullopt, c.mismatch) << c.name;
  }
  // A recording without data lines has nothing to compare, so it matches whatever files are found.
  EXPECT_EQ(DataMismatch({}, {{"RAVONIK.PIC", kDigestB}}), std::nullopt);
}

TEST(ScriptTest, RecorderRunLengthCodesAndReplaysTheSameReads) {
  std::ostringstream out;
  // The line break in the last argument must start a new comment line, or "lines" would stand in
  // the script as an unknown command and the recording could not be played back.
  ScriptRecorder recorder(out, 42, "two\nlines");
  recorder.Data({{"RAVONIK.PIC", kDigestA}, {"CARPIC_1.ART", std::nullopt}});
  const MouseSample a{kLeftButton, 10, 20}, b{0, 10, 21};
  for (int i = 0; i < 3; ++i) recorder.Read(a);
  // The run still open, as a recording taken now ends, without closing it.
  EXPECT_EQ(recorder.OpenRunLines(), "mouse 10 20 L\nreads 3\n");
  recorder.Read(b);
  // After the game moved the driver, the same state begins a new run, so that its first read
  // counts as a move and reports the recorded position rather than the one the game set.
  recorder.DriverChanged();
  recorder.Read(b);
  recorder.Read({static_cast<std::uint16_t>(0x0100 | kRightButton), 0, 0});  // high byte dropped
  // Finish has to come before the text is examined, because the run of the last read is still open
  // until then.
  recorder.Finish();
  EXPECT_EQ(out.str(),
            "# two\n# lines\nformat 2\nseed 42\n"
            "data RAVONIK.PIC " +
                kDigestA +
                "\ndata CARPIC_1.ART missing\n"
                "mouse 10 20 L\nreads 3\n"
                "mouse 10 21 -\nreads 1\n"
                "mouse 10 21 -\nreads 1\n"
                "mouse 0 0 R\nreads 1\n");
  // Reads are counted, not runs: 3 + 1 + 1 + 1 = 6, although the script holds four mouse commands.
  EXPECT_EQ(recorder.reads(), 6u);
  const Script script = ParseScript(out.str());
  EXPECT_EQ(script.format, kRecordingFormat);
  EXPECT_EQ(script.seed, 42u);
  EXPECT_EQ(script.data,
            (std::vector<DataDigest>{{"RAVONIK.PIC", kDigestA, 5}, {"CARPIC_1.ART", std::nullopt, 6}}));
  // The star on the second "10,21" is the move that DriverChanged forces; without a run of its own
  // that read would come back plain.
  EXPECT_EQ(Answers(out.str()),
            (std::vector<std::string>{"10,20,L*", "10,20,L", "10,20,L", "10,21,-*", "10,21,-*", "0,0,R*"}));
}

TEST(ScriptTest, AnHourRecordedStaysSmall) {
  // An hour of the game's reads: a race frame reads the mouse twice every 10 ms.
  constexpr std::uint64_t kHourOfReads = 2 * 100 * 3600;
  struct Case {
    const char* name;
    std::uint64_t reads_per_move;  // how often the player moves the mouse
    std::size_t most_bytes;
  };
  // Left alone, the whole hour is one run. At 25 reads per move there are 720,000 / 25 = 28,800
  // runs, so the limit leaves about 34 bytes for each pair of lines.
  const Case cases[] = {
      {"a mouse left alone", kHourOfReads, 200},
      {"steering and changing gear eight times a second", 25, 1'000'000},
  };
  for (const Case& c : cases) {
    std::ostringstream out;
    ScriptRecorder recorder(out, 1);
    for (std::uint64_t i = 0; i < kHourOfReads; ++i) {
      const std::uint64_t move = i / c.reads_per_move;
      // Each move adds 37 to X and 11 to Y, wrapped to 0..639 and 0..199, the ranges the parser
      // accepts. Neither step is a multiple of its range, so the position changes with each move
      // and a new run begins.
      recorder.Read(
          {0, static_cast<std::uint16_t>(move * 37 % 640), static_cast<std::uint16_t>(move * 11 % 200)});
    }
    recorder.Finish();
    const std::string text = out.str();
    EXPECT_LE(text.size(), c.most_bytes) << c.name;
    EXPECT_EQ(ParseScript(text).TotalReads(), kHourOfReads) << c.name;
    std::cout << "[ an hour recorded, " << c.name << ": " << text.size() << " bytes ]\n";
  }
}

}  // namespace
}  // namespace ravonik::recordings
