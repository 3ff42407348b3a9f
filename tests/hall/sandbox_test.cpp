// The verifier's box: a program run in it cannot write, make a file, connect over TCP or hold many
// files, but reads what it was given; it dies with the process that made it; and the verifier's
// canonical form and verification of real recordings run through it.
#include "sandbox.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "verifier.h"

namespace ravonik::hall {
namespace {

namespace fs = std::filesystem;

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "ravonik-box-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempFolder() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}
void WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A TCP listener on a free loopback port.
class Listener {
 public:
  Listener() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&a), size) == 0 && listen(fd_, 8) == 0 &&
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &size) == 0)
      port_ = ntohs(a.sin_port);
  }
  ~Listener() { close(fd_); }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// The probe: bash and its builtins only, so that the box need let it run nothing but bash. Each
// attempt runs in a subshell, which the file-size limit may kill, and says what it managed; its
// complaints go to standard error (in the box even /dev/null cannot be opened for writing).
constexpr const char* kProbe = R"(
IFS= read -r line <"$1/data/DATA.TXT" && echo "read $line" || echo no-read
( printf x >>"$1/data/DATA.TXT" ) && echo append || echo no-append
( printf x >"$1/data/DATA.TXT" ) && echo overwrite || echo no-overwrite
( printf x >"$1/data/new.txt" ) && echo make || echo no-make
( printf x >"$1/outside.txt" ) && echo make-outside || echo no-make-outside
( exec 3<>"/dev/tcp/127.0.0.1/$2" ) && echo connect || echo no-connect
files=$(n=0; while [ $n -lt 64 ]; do exec {f}<"$1/data/DATA.TXT" || exit; n=$((n+1)); echo $n; done)
echo "files ${files##*$'\n'}"
)";

struct Probe {
  std::vector<std::string> lines;
  bool Has(const std::string& line) const {
    for (const std::string& l : lines)
      if (l == line) return true;
    return false;
  }
};

Probe Lines(const std::string& out) {
  Probe p;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) p.lines.push_back(line);
  return p;
}

std::string Bash() {
  return fs::exists("/usr/bin/bash") ? "/usr/bin/bash" : "/bin/bash";
}

TEST(HallBoxTest, AProgramInTheBoxReadsItsDataButWritesMakesAndConnectsNothing) {
  const int abi = LandlockAbi();
  std::cout << "Landlock ABI " << abi << "\n";
  TempFolder dir;
  fs::create_directory(dir.path() / "data");
  const Listener listener;
  ASSERT_GT(listener.port(), 0);
  const std::vector<std::string> argv = {
      Bash(), "-c", kProbe, "probe", dir.path().string(), std::to_string(listener.port())};
  const auto fresh = [&] {
    WriteFile(dir.path() / "data" / "DATA.TXT", "the data\n");
    fs::remove(dir.path() / "data" / "new.txt");
    fs::remove(dir.path() / "outside.txt");
  };

  // Unboxed, the probe does it all: each refusal below is the box's.
  fresh();
  {
    const std::string script = (dir.path() / "probe.sh").string();
    WriteFile(script, kProbe);
    FILE* p = popen(("'" + Bash() + "' '" + script + "' '" + dir.path().string() + "' " +
                     std::to_string(listener.port()) + " 2>/dev/null")
                        .c_str(),
                    "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
    pclose(p);
    const Probe free = Lines(out);
    for (const char* line : {"append", "overwrite", "make", "make-outside", "connect", "files 64"})
      EXPECT_TRUE(free.Has(line)) << line << " unboxed:\n" << out;
  }

  struct Mode {
    const char* what;
    int abi_cap;
    bool seccomp;
    int needs_abi;  // the Landlock ABI the mode stands on
  };
  const Mode modes[] = {
      {"the whole box", 1 << 20, true, 0},
      {"Landlock alone, with its TCP rules", 1 << 20, false, 4},
      {"Landlock before TCP rules, seccomp for the network", 3, true, 1},
      {"no Landlock: the file-size limit and seccomp", 0, true, 0},
  };
  for (const Mode& m : modes) {
    SCOPED_TRACE(m.what);
    if (abi < m.needs_abi) {
      std::cout << "skipped \"" << m.what << "\": the kernel offers Landlock ABI " << abi << ", not "
                << m.needs_abi << "\n";
      continue;
    }
    fresh();
    BoxRules rules;
    rules.readable = {(dir.path() / "data").string()};
    rules.landlock_abi_cap = m.abi_cap;
    rules.seccomp = m.seccomp;
    const BoxRun run = RunBoxed(argv, rules, {});
    ASSERT_TRUE(run.started) << run.err;
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.status << " " << run.err;
    const Probe boxed = Lines(run.out);
    // No byte reaches a file: Landlock refuses the opening, the file-size limit any write.
    EXPECT_TRUE(boxed.Has("read the data")) << run.out;
    EXPECT_TRUE(boxed.Has("no-append")) << run.out;
    EXPECT_TRUE(boxed.Has("no-overwrite")) << run.out;
    EXPECT_EQ(ReadFile(dir.path() / "data" / "DATA.TXT").find('x'), std::string::npos);
    EXPECT_TRUE(boxed.Has("no-connect")) << run.out;
    if (std::min(abi, m.abi_cap) == 0) {
      std::cout << "not checked without Landlock: truncating a file and making an empty one, which only "
                   "Landlock stops\n";
    } else {
      EXPECT_EQ(ReadFile(dir.path() / "data" / "DATA.TXT"), "the data\n");
      EXPECT_TRUE(boxed.Has("no-make")) << run.out;
      EXPECT_TRUE(boxed.Has("no-make-outside")) << run.out;
      EXPECT_FALSE(fs::exists(dir.path() / "data" / "new.txt"));
      EXPECT_FALSE(fs::exists(dir.path() / "outside.txt"));
    }
    // Three standard streams and the probe's own, then the limit.
    const auto files = std::find_if(boxed.lines.begin(), boxed.lines.end(),
                                    [](const std::string& l) { return l.rfind("files ", 0) == 0; });
    ASSERT_NE(files, boxed.lines.end()) << run.out;
    EXPECT_LT(std::stoi(files->substr(6)), 16) << run.out;
    EXPECT_GT(std::stoi(files->substr(6)), 4) << run.out;
  }
}

// The box's child dies with the thread that made it: a hall killed outright leaves no verifier
// running. This test process takes the orphan in (a child subreaper) to see how it ended.
TEST(HallBoxTest, TheBoxedProgramDiesWithItsHall) {
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  int pids[2];
  ASSERT_EQ(pipe(pids), 0);
  const pid_t hall = fork();
  ASSERT_GE(hall, 0);
  if (hall == 0) {
    close(pids[0]);
    BoxRunLimits limits;
    limits.wall_seconds = 120;
    limits.started = [&](pid_t child) {
      [[maybe_unused]] const ssize_t n = write(pids[1], &child, sizeof child);
    };
    RunBoxed({"/bin/sleep", "100"}, {}, limits);
    _exit(0);
  }
  close(pids[1]);
  pid_t verifier = 0;
  ASSERT_EQ(read(pids[0], &verifier, sizeof verifier), static_cast<ssize_t>(sizeof verifier));
  close(pids[0]);
  // The verifier has its box once it runs sleep; then the hall goes.
  bool sleeping = false;
  for (int i = 0; i < 3000 && !sleeping; ++i) {
    std::ifstream comm("/proc/" + std::to_string(verifier) + "/comm");
    std::string name;
    sleeping = std::getline(comm, name) && name == "sleep";
    if (!sleeping) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(sleeping) << "the boxed program did not start in 30 s";
  ASSERT_EQ(kill(hall, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(waitpid(hall, &status, 0), hall);
  bool ended = false;
  for (int i = 0; i < 2000 && !ended; ++i) {
    const pid_t got = waitpid(verifier, &status, WNOHANG);
    ended = got == verifier;
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!ended) {
    kill(verifier, SIGKILL);
    waitpid(verifier, &status, 0);
  }
  prctl(PR_SET_CHILD_SUBREAPER, 0);
  ASSERT_TRUE(ended) << "the verifier outlived its hall by 20 s";
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
}

// The verifier's two modes on real recordings, through the box: every spelling of a game has one
// canonical form, which verifies to the same score; what is not a recording is refused with the
// tool's reason; a 4 MB recording's form comes back whole.
class HallVerifierTest : public ::testing::Test {
 protected:
  HallVerifierTest() : verifier_(RAVONIK_REPLAY_BINARY, RAVONIK_DATA_DIR, scratch_.path().string(), {}) {}

  std::string Demo(int seed) {
    const fs::path file = scratch_.path() / ("demo" + std::to_string(seed) + ".txt");
    const std::string command = std::string("'") + RAVONIK_MAKE_DEMO_BINARY + "' '" + RAVONIK_DATA_DIR +
                                "' '" + file.string() + "' --seed " + std::to_string(seed) +
                                " >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return ReadFile(file);
  }

  // A verifier whose tool is a stand-in: this body, run by /bin/sh.
  Verifier StandIn(const std::string& script) {
    const fs::path tool = scratch_.path() / "stand-in";
    WriteFile(tool, "#!/bin/sh\n" + script + "\n");
    fs::permissions(tool, fs::perms::owner_all);
    return Verifier(tool.string(), RAVONIK_DATA_DIR, scratch_.path().string(), {});
  }

  TempFolder scratch_;
  Verifier verifier_;
};

TEST_F(HallVerifierTest, EverySpellingOfAGameHasOneCanonicalFormWithItsScore) {
  const std::string demo = Demo(4);
  std::string crlf, commented;
  std::istringstream in(demo);
  int n = 0;
  for (std::string line; std::getline(in, line);) {
    crlf += line + "\r\n";
    commented += line + "   # " + std::to_string(++n) + "\n";
    if (n % 9 == 0 && line.rfind("reads", 0) == 0) commented += "shot /etc/passwd.png\n";
  }
  const Canonical made = verifier_.Canonicalize(demo);
  ASSERT_EQ(made.kind, Canonical::Kind::kTaken) << made.reason;
  EXPECT_EQ(made.recording.rfind("format 2\nseed 4\ndata ", 0), 0u) << made.recording.substr(0, 100);
  EXPECT_GT(made.reads, 1000u);
  for (const std::string& spelling : {crlf, commented, made.recording}) {
    const Canonical c = verifier_.Canonicalize(spelling);
    ASSERT_EQ(c.kind, Canonical::Kind::kTaken) << c.reason;
    EXPECT_EQ(c.reads, made.reads);
    EXPECT_TRUE(c.recording == made.recording);
  }
  const Verdict original = verifier_.Verify(demo);
  const Verdict canonical = verifier_.Verify(made.recording);
  ASSERT_EQ(original.kind, Verdict::Kind::kVerified) << original.reason;
  ASSERT_EQ(canonical.kind, Verdict::Kind::kVerified) << canonical.reason;
  EXPECT_EQ(canonical.best, original.best);
  EXPECT_EQ(canonical.frames, original.frames);
  EXPECT_GT(*canonical.best, 0);
}

TEST_F(HallVerifierTest, WhatIsNotARecordingIsRefusedWithTheToolsReason) {
  const std::string demo = Demo(5);
  const std::string head = demo.substr(0, demo.find("\nmouse ") + 1);
  struct Case {
    const char* what;
    std::string recording, reason;
  };
  const Case cases[] = {
      {"damaged", head + "mouse 9999 0 -\nreads 1\n", "mouse X must be 0..639"},
      {"no data lines", "seed 1\nmouse 0 0 R\nreads 1\n", "not a recording: it names no data files"},
      {"not text", std::string("\x89PNG\r\n\x1a\n\0\0\0", 11), "unknown command"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Canonical got = verifier_.Canonicalize(c.recording);
    EXPECT_EQ(got.kind, Canonical::Kind::kRefused);
    EXPECT_NE(got.reason.find(c.reason), std::string::npos) << got.reason;
    EXPECT_EQ(got.reason.find(scratch_.path().string()), std::string::npos) << got.reason;
    EXPECT_EQ(got.recording, "");
    // The verify mode refuses it too, in its verdict, with the same reason.
    const Verdict verdict = verifier_.Verify(c.recording);
    EXPECT_EQ(verdict.kind, Verdict::Kind::kRefused);
    EXPECT_EQ(verdict.reason, got.reason);
  }
  // One the canonical mode takes and the verify mode refuses: it plays past the frame cap.
  const Verdict never = verifier_.Verify(head + "mouse 0 0 -\nreads 99999999999999\n");
  EXPECT_EQ(never.kind, Verdict::Kind::kRefused);
  EXPECT_EQ(never.reason, "recording: longer than 1080000 race frames or 8640000 mouse reads (--max-frames)");
}

TEST_F(HallVerifierTest, AFourMegabyteRecordingComesBackWhole) {
  const std::string demo = Demo(6);
  // The recording as its canonical form would write it: no comment lines, every line a move, so
  // that nothing is joined and the form is the recording itself.
  std::string big = demo.substr(demo.find("format 2\n"));
  big = big.substr(0, big.find("\nmouse ") + 1);
  std::uint64_t reads = 0;
  for (; big.size() + 40 < (4u << 20); ++reads)
    big += "mouse " + std::to_string(reads % 640) + " 5 -\nreads 1\n";
  const Canonical c = verifier_.Canonicalize(big);
  ASSERT_EQ(c.kind, Canonical::Kind::kTaken) << c.reason;
  EXPECT_GT(big.size(), (4u << 20) - 40);
  EXPECT_EQ(c.recording.size(), big.size());
  EXPECT_TRUE(c.recording == big);
  EXPECT_EQ(c.reads, reads);
}

// What the hall makes of the tool's answers, from stand-ins for the tool: only a whole, well-formed
// answer is taken, and an answer past its bound is cut off, not read for ever.
TEST_F(HallVerifierTest, OnlyAWellFormedCanonicalAnswerIsTaken) {
  struct Case {
    const char* what;
    std::string script;  // the stand-in's body, run by /bin/sh with its builtins only
    Canonical::Kind kind;
    std::string reason;
  };
  const Case cases[] = {
      {"an answer past 4 MB", "i=0; while [ $i -lt 90000 ]; do printf '%050d\\n' 0; i=$((i+1)); done",
       Canonical::Kind::kFailed, "the verifier's answer was too long"},
      {"complaints past their bound",
       "i=0; while [ $i -lt 2000 ]; do printf '%050d\\n' 0 >&2; i=$((i+1)); done", Canonical::Kind::kFailed,
       "the verifier's answer was too long"},
      {"no first line", "printf '{\"reads\": 3}'", Canonical::Kind::kFailed, "not understood"},
      {"a first line that is not JSON", "printf 'reads 3\\nformat 2\\n'", Canonical::Kind::kFailed,
       "not understood"},
      {"no form after it", "printf '{\"reads\": 3}\\nmouse 1 1 -\\n'", Canonical::Kind::kFailed,
       "not understood"},
      {"a refusal", "echo \"ravonik-replay: $2: not a recording: it names no seed\" >&2; exit 2",
       Canonical::Kind::kRefused, "recording: not a recording: it names no seed"},
      {"a crash", "kill -SEGV $$", Canonical::Kind::kFailed, "crashed"},
      {"a well-formed answer", "printf '{\"reads\": 12}\\nformat 2\\nseed 1\\n'", Canonical::Kind::kTaken,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Verifier stand_in = StandIn(c.script);
    const Canonical got = stand_in.Canonicalize("seed 1\n");
    EXPECT_EQ(got.kind, c.kind) << got.reason;
    EXPECT_NE(got.reason.find(c.reason), std::string::npos) << got.reason;
    if (c.kind == Canonical::Kind::kTaken) {
      EXPECT_EQ(got.reads, 12u);
      EXPECT_EQ(got.recording, "format 2\nseed 1\n");
    } else {
      EXPECT_EQ(got.recording, "");
    }
  }
}

// What the hall makes of the verify mode's answers, from stand-ins for the tool: the verdict in its
// line of JSON decides, not the status; a run without one, whatever its status, is a failure.
TEST_F(HallVerifierTest, TheVerdictIsTheToolsLineOfJson) {
  const std::string taken = R"({"verdict": "taken", "seed": 1, "frames": 50, "games": 1, )";
  struct Case {
    const char* what;
    std::string script;  // the stand-in's body, run by /bin/sh with its builtins only; $6 is the file
    Verdict::Kind kind;
    std::string reason;
    std::optional<std::int64_t> best;
  };
  const Case cases[] = {
      {"taken", "echo '" + taken + R"("best": 7}')", Verdict::Kind::kVerified, "", 7},
      {"taken with no game", "echo '" + taken + R"("best": null}')", Verdict::Kind::kRefused,
       "the recording holds no game", std::nullopt},
      {"refused, the file named as the hall's",
       R"(printf '{"verdict": "refused", "reason": "%s: too long"}\n' "$6"; exit 3)", Verdict::Kind::kRefused,
       "recording: too long", std::nullopt},
      {"refused with status 2", R"(echo '{"verdict": "refused", "reason": "other data"}'; exit 2)",
       Verdict::Kind::kRefused, "other data", std::nullopt},
      {"refused without a reason", R"(echo '{"verdict": "refused"}'; exit 2)", Verdict::Kind::kFailed,
       "not understood", std::nullopt},
      {"taken, yet a failing status", "echo '" + taken + R"("best": 7}'; exit 4)", Verdict::Kind::kFailed,
       "the verifier failed", std::nullopt},
      {"status 2 without a verdict", R"(echo "ravonik-replay: $6: not a recording" >&2; exit 2)",
       Verdict::Kind::kFailed, "the verifier failed: recording: not a recording", std::nullopt},
      {"status 3 without a verdict", "exit 3", Verdict::Kind::kFailed, "the verifier failed", std::nullopt},
      {"the game stopped", R"(echo "ravonik-replay: $6: the game stopped with status 1" >&2; exit 4)",
       Verdict::Kind::kFailed, "the verifier failed: recording: the game stopped with status 1",
       std::nullopt},
      {"a line without a verdict", R"(echo '{"seed": 1, "frames": 50, "games": 1, "best": 7}')",
       Verdict::Kind::kFailed, "not understood", std::nullopt},
      {"a verdict of another word", R"(echo '{"verdict": "maybe", "best": 7}')", Verdict::Kind::kFailed,
       "not understood", std::nullopt},
      {"nothing", "exit 0", Verdict::Kind::kFailed, "not understood", std::nullopt},
      {"a crash", "kill -SEGV $$", Verdict::Kind::kFailed, "crashed", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Verifier stand_in = StandIn(c.script);
    const Verdict got = stand_in.Verify("seed 1\n");
    EXPECT_EQ(got.kind, c.kind) << got.reason;
    if (c.kind == Verdict::Kind::kFailed)
      EXPECT_NE(got.reason.find(c.reason), std::string::npos) << got.reason;
    else
      EXPECT_EQ(got.reason, c.reason);
    EXPECT_EQ(got.best, c.best);
    if (c.kind == Verdict::Kind::kVerified) {
      EXPECT_EQ(got.frames, 50);
    }
  }
}

}  // namespace
}  // namespace ravonik::hall
