// Platform services: the random generator, frame holds and pauses, files and the break request.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <vector>

#include "platform/program_end.h"
#include "support/fixtures.h"

namespace ravonik {
namespace {

using testing::EndStatus;
using testing::HeadlessWorld;

TEST(Random, TheSameSeedGivesTheSameSequenceAndDifferentSeedsDiffer) {
  RandomGenerator a, b, c;
  a.Seed(42);
  b.Seed(42);
  c.Seed(43);
  int same = 0;
  for (int i = 0; i < 1000; ++i) {
    const std::uint32_t x = a.Below(240);
    EXPECT_EQ(x, b.Below(240));
    same += x == c.Below(240);
  }
  EXPECT_LT(same, 50);
}

TEST(Random, AFixedSeedGivesAFixedSequenceOnEveryBuild) {
  // Replays recorded anywhere depend on these exact values: SplitMix64 of the seed, then
  // xorshift64* (shifts 12, 25, 27, multiplier 0x2545F4914F6CDD1D), the top 32 bits taken modulo
  // 240, as worked out apart from this code.
  RandomGenerator r;
  r.Seed(1);
  std::vector<std::uint32_t> got;
  for (int i = 0; i < 6; ++i) got.push_back(r.Below(240));
  EXPECT_EQ(got, (std::vector<std::uint32_t>{13, 161, 198, 154, 86, 90}));
}

// A draw past the last whole block of the range is thrown away, not folded into the range: with n
// just above 2^31 about every other draw is, and each answer is the next draw below that block's end.
TEST(Random, BelowThrowsAwayDrawsPastTheLastWholeBlock) {
  constexpr std::uint32_t kN = 0x80000001u;
  constexpr std::uint64_t kLimit = 0x100000000ull - 0x100000000ull % kN;  // 2^31 + 1
  RandomGenerator below, raw;
  below.Seed(7);
  raw.Seed(7);
  int thrown_away = 0;
  for (int i = 0; i < 64; ++i) {
    std::uint64_t draw = raw.Next() >> 32;
    for (; draw >= kLimit; draw = raw.Next() >> 32) ++thrown_away;
    ASSERT_EQ(below.Below(kN), draw % kN) << "answer " << i;
  }
  EXPECT_GT(thrown_away, 10);
}

TEST(Random, BelowIsUniformAndInRange) {
  RandomGenerator r;
  r.Seed(7);
  std::map<std::uint32_t, int> counts;
  for (int i = 0; i < 50000; ++i) {
    const std::uint32_t x = r.Below(50);
    ASSERT_LT(x, 50u);
    ++counts[x];
  }
  EXPECT_EQ(counts.size(), 50u);
  for (auto [value, n] : counts) EXPECT_NEAR(n, 1000, 200) << value;
  EXPECT_EQ(r.Below(0), 0u);
  EXPECT_EQ(r.Below(1), 0u);
}

TEST(Randomize, SeedsFromTheTimeOfDayUnlessASeedIsGiven) {
  auto first = [](std::optional<std::uint64_t> seed, TimeOfDay t) {
    HeadlessWorld world{{.seed = seed}, false};
    world.backend.SetTimeOfDay(t);
    world.platform->Randomize();
    return world.platform->Random(1'000'000);
  };
  const TimeOfDay noon{12, 0, 0, 0}, later{12, 0, 0, 1};
  EXPECT_EQ(first(std::nullopt, noon), first(std::nullopt, noon));
  EXPECT_NE(first(std::nullopt, noon), first(std::nullopt, later));
  EXPECT_EQ(first(5, noon), first(5, later));
}

TEST(Hold, FramesFollowAbsoluteDeadlinesWithoutCatchingUp) {
  HeadlessWorld world{{.seed = 1}, false};
  Platform& p = *world.platform;
  HeadlessBackend& b = world.backend;
  p.Hold(10'000);
  EXPECT_EQ(b.NowMicroseconds(), 10'000u);
  b.SleepUntil(14'000);  // a frame that worked 4 ms
  p.Hold(10'000);
  EXPECT_EQ(b.NowMicroseconds(), 20'000u);
  b.SleepUntil(55'000);  // a frame that ran 35 ms late
  p.Hold(10'000);
  EXPECT_EQ(b.NowMicroseconds(), 55'000u);  // starts the next at once
  p.Hold(10'000);
  EXPECT_EQ(b.NowMicroseconds(), 65'000u);  // no burst of catch-up frames
  p.Pause(220);
  EXPECT_EQ(b.NowMicroseconds(), 285'000u);
}

// A backend that ends each frame wait 6 ms before its deadline, as the page does to run a frame
// in the refresh before it.
class EarlyFrameBackend : public HeadlessBackend {
 public:
  void SleepUntilFrame(std::uint64_t deadline) override {
    frame_deadlines.push_back(deadline);
    SleepUntil(deadline - 6'000);
  }
  std::vector<std::uint64_t> frame_deadlines;
};

TEST(Hold, AFrameWaitThatEndsEarlyKeepsTheGridAndPausesAreNoFrameWaits) {
  testing::TempDir dir;
  DirectoryFileSystem files(dir.path());
  EarlyFrameBackend b;
  Platform p(b, files, {.seed = 1});
  for (int i = 0; i < 3; ++i) p.Hold(10'000);
  EXPECT_EQ(b.NowMicroseconds(), 24'000u);
  p.Pause(100);  // a pause waits for its whole time, from when it is called
  EXPECT_EQ(b.NowMicroseconds(), 124'000u);
  p.Hold(10'000);  // the grid went by meanwhile: late, so the next period starts at once
  p.Hold(10'000);
  EXPECT_EQ(b.frame_deadlines, (std::vector<std::uint64_t>{10'000, 20'000, 30'000, 124'000, 134'000}));
}

TEST(Break, EndsAtTheNextMouseReadWithCaretCAndStatus255) {
  testing::StartedGame game;
  game.backend.RequestBreak();
  const int status = EndStatus([&] { game.g().mouse.MouseRead(); });
  EXPECT_EQ(status, 255);
  EXPECT_EQ(game.backend.console(), "^C\r\n");
  EXPECT_FALSE(game.backend.display_open());
}

TEST(Break, EndsAPauseAndAConsoleWrite) {
  HeadlessWorld world{{.seed = 1}, false};
  world.backend.RequestBreak();
  EXPECT_EQ(EndStatus([&] { world.platform->Pause(300); }), 255);
  HeadlessWorld other{{.seed = 1}, false};
  other.backend.RequestBreak();
  EXPECT_EQ(EndStatus([&] { other.platform->WriteConsole("banner"); }), 255);
  EXPECT_EQ(other.backend.console(), "^C\r\n");
}

TEST(Files, OperatingSystemErrorsBecomeDosCodes) {
  testing::TempDir dir;
  dir.Write("PLAIN.ART", std::string("abc"));
  std::filesystem::create_directory(dir.path() / "FOLDER.ART");
  DirectoryFileSystem files(dir.path().string());
  EXPECT_EQ(files.Open("MISSING.ART"), -kDosFileNotFound);
  EXPECT_EQ(files.Open("FOLDER.ART"), -kDosAccessDenied);
  EXPECT_EQ(files.Open("sub/PLAIN.ART"), -kDosPathNotFound);
  const int h = files.Open("PLAIN.ART");
  ASSERT_GE(h, 0);
  std::uint8_t buf[8];
  EXPECT_EQ(files.Read(h, buf, sizeof buf), 3);
  EXPECT_EQ(files.Read(h, buf, sizeof buf), 0);
  EXPECT_EQ(files.Close(h), 0);
  EXPECT_EQ(files.Close(h), -kDosOtherFailure);  // a handle that is already closed

  DirectoryFileSystem nowhere((dir.path() / "no-such-folder").string());
  EXPECT_EQ(nowhere.Open("PLAIN.ART"), -kDosPathNotFound);

  struct Case {
    int err, code;
  } cases[] = {{ENOENT, 2}, {ENOTDIR, 3}, {EMFILE, 4}, {ENFILE, 4}, {EACCES, 5}, {EISDIR, 5}, {EIO, 30}};
  for (const Case& c : cases) EXPECT_EQ(DosCodeFromErrno(c.err), c.code) << c.err;
}

TEST(Files, ReadOnlyFilesOpenAndUnreadableOnesAreDenied) {
  testing::TempDir dir;
  dir.Write("LOCKED.ART", std::string("x"));
  DirectoryFileSystem files(dir.path().string());
  ::chmod((dir.path() / "LOCKED.ART").c_str(), 0444);
  const int h = files.Open("LOCKED.ART");
  EXPECT_GE(h, 0);
  files.Close(h);
  ::chmod((dir.path() / "LOCKED.ART").c_str(), 0000);
  // Root reads whatever the permissions say; an ordinary user is refused.
  EXPECT_EQ(testing::RunUnprivileged([&] { return -files.Open("LOCKED.ART"); }), kDosAccessDenied);
}

TEST(Files, NoFreeFileHandleIsTooManyOpenFiles) {
  testing::TempDir dir;
  dir.Write("PLAIN.ART", std::string("abc"));
  DirectoryFileSystem files(dir.path().string());
  int refused = 0;
  {
    testing::OpenFileLimit limit;
    ASSERT_TRUE(limit.active());
    refused = files.Open("PLAIN.ART");
  }
  EXPECT_EQ(refused, -kDosTooManyOpenFiles);
  const int h = files.Open("PLAIN.ART");
  EXPECT_GE(h, 0);
  EXPECT_EQ(files.Close(h), 0);
}

TEST(ImageMemory, RefusedBeyondTheLimit) {
  HeadlessWorld world{{.seed = 1, .image_memory_limit = 100}, false};
  EXPECT_NE(world.platform->AllocateImage(60), nullptr);
  EXPECT_EQ(world.platform->AllocateImage(41), nullptr);
  EXPECT_NE(world.platform->AllocateImage(40), nullptr);
}

}  // namespace
}  // namespace ravonik
