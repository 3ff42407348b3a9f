// The verifier process: the replay tool run in its own box (sandbox.h) with limits on its CPU time,
// memory, frames and wall time, its output read through pipes against a deadline. Only a clean exit
// with a well-formed answer counts; anything else stores nothing.
#include "verifier.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <vector>

#include "sandbox.h"
#include "verify_contract.h"

namespace ravonik::hall {
namespace {

// AddressSanitizer reserves terabytes of address space for its shadow memory: a tool built with it
// cannot run under an address-space limit, and runs without one.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kLimitAddressSpace = false;
#else
constexpr bool kLimitAddressSpace = true;
#endif

// What the tool may print before it is cut off: a verification's line is far smaller; a
// canonical form is at most the recording's size (4 MB) and its first line, and a format line
// more than the recording had.
constexpr std::size_t kMaxVerifyOutput = 64 * 1024;
constexpr std::size_t kMaxCanonicalOutput = (4u << 20) + 4096;
constexpr std::size_t kMaxErrors = 64 * 1024;
// The canonical mode only reads and writes text: a 4 MB recording takes a small part of a second.
constexpr unsigned kCanonicalCpuSeconds = 5;
constexpr unsigned kCanonicalWallSeconds = 10;

// The recording in a private file that is removed when this goes.
class ScratchFile {
 public:
  ScratchFile(const std::string& dir, const std::string& bytes) {
    std::string pattern = dir + "/recording-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = mkstemp(name.data());
    if (fd < 0) return;
    path_ = name.data();
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ok_ = done == bytes.size();
    close(fd);
  }
  ~ScratchFile() {
    if (!path_.empty()) unlink(path_.c_str());
  }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
  bool ok() const { return ok_; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  bool ok_ = false;
};

// A reason the tool gave, with the scratch file's name taken out: reasons the hall gives are short
// and name no file of the hall's.
std::string Named(std::string reason, const std::string& path) {
  if (reason.rfind(path, 0) == 0) reason.replace(0, path.size(), "recording");
  return reason.empty() ? "the recording was refused" : reason;
}

// The tool's first line on standard error, without its name.
std::string Reason(std::string err, const std::string& path) {
  err = err.substr(0, err.find('\n'));
  const std::string prefix = "ravonik-replay: ";
  if (err.rfind(prefix, 0) == 0) err.erase(0, prefix.size());
  return Named(err, path);
}

}  // namespace

Verifier::Verifier(std::string replay, std::string data_dir, std::string scratch_dir, VerifierLimits limits)
    : replay_(std::move(replay)),
      data_dir_(std::move(data_dir)),
      scratch_dir_(std::move(scratch_dir)),
      limits_(limits) {}

BoxRun Verifier::RunTool(const std::vector<std::string>& mode, const std::string& recording, bool with_data,
                         unsigned cpu_seconds, unsigned wall_seconds, std::size_t max_out,
                         std::string* scratch_path) const {
  ScratchFile file(scratch_dir_, recording);
  if (scratch_path) *scratch_path = file.path();
  if (!file.ok()) {
    BoxRun none;
    none.err = "cannot write the recording for the verifier";
    return none;
  }
  std::vector<std::string> argv = {replay_};
  argv.insert(argv.end(), mode.begin(), mode.end());
  argv.push_back(file.path());
  BoxRules rules;
  rules.readable = {file.path()};
  if (with_data) rules.readable.push_back(data_dir_);
  rules.cpu_seconds = cpu_seconds;
  rules.memory_bytes = kLimitAddressSpace ? limits_.memory_bytes : 0;
  BoxRunLimits run_limits;
  run_limits.wall_seconds = wall_seconds;
  run_limits.max_out = max_out;
  run_limits.max_err = kMaxErrors;
  BoxRun run = RunBoxed(argv, rules, run_limits);
  run.err = run.started ? Reason(run.err, file.path()) : "cannot start the verifier: " + run.err;
  return run;
}

namespace {

// How a boxed run of the tool ended when it was not the tool that ended it: nothing when the tool
// exited by itself with a status of its own. A run that needs more time than its limits is the
// recording's doing; a crash is not.
template <typename Answer>
bool EndedByTheBox(const BoxRun& run, Answer& a) {
  using Kind = typename Answer::Kind;
  a.kind = Kind::kFailed;
  if (!run.started) {
    a.reason = run.err;
    return true;
  }
  if (run.timed_out || (WIFSIGNALED(run.status) &&
                        (WTERMSIG(run.status) == SIGXCPU || WTERMSIG(run.status) == SIGKILL) && !run.cut)) {
    a.kind = Kind::kRefused;
    a.reason = "the recording takes too long to verify";
    return true;
  }
  if (run.cut) {
    a.reason = "the verifier's answer was too long";
    return true;
  }
  if (WIFSIGNALED(run.status)) {
    a.reason = std::string("the verifier crashed (") + strsignal(WTERMSIG(run.status)) + ")";
    return true;
  }
  const int code = WIFEXITED(run.status) ? WEXITSTATUS(run.status) : -1;
  if (code == 127) {
    a.reason = "the verifier could not be run";
    return true;
  }
  if (code == kBoxFailed) {
    a.reason = "the verifier's box could not be closed";
    return true;
  }
  return false;
}

int ExitCode(const BoxRun& run) {
  return WIFEXITED(run.status) ? WEXITSTATUS(run.status) : -1;
}

// A status other than 0 from a tool that gave no verdict.
template <typename Answer>
void ToolFailed(const BoxRun& run, Answer& a) {
  a.kind = Answer::Kind::kFailed;
  a.reason = "the verifier failed: " + run.err;
}

}  // namespace

Canonical Verifier::Canonicalize(const std::string& recording) const {
  Canonical c;
  const BoxRun run = RunTool({"--canonical"}, recording, false, kCanonicalCpuSeconds, kCanonicalWallSeconds,
                             kMaxCanonicalOutput);
  if (EndedByTheBox(run, c)) return c;
  // The canonical mode refuses with its status and its reason on standard error.
  if (ExitCode(run) == replay::kNotARecording) {
    c.kind = Canonical::Kind::kRefused;
    c.reason = run.err;
    return c;
  }
  if (ExitCode(run) != 0) {
    ToolFailed(run, c);
    return c;
  }
  // {"reads": N} on the first line, the form after it.
  const std::size_t first = run.out.find('\n');
  try {
    if (first == std::string::npos) throw std::runtime_error("no first line");
    const nlohmann::json j = nlohmann::json::parse(run.out.substr(0, first));
    c.reads = j.at("reads").get<std::uint64_t>();
  } catch (const std::exception&) {
    c.reason = "the verifier's answer was not understood";
    return c;
  }
  c.recording = run.out.substr(first + 1);
  if (c.recording.rfind("format ", 0) != 0) {
    c.recording.clear();
    c.reason = "the verifier's answer was not understood";
    return c;
  }
  c.kind = Canonical::Kind::kTaken;
  return c;
}

Verdict Verifier::Verify(const std::string& recording) const {
  namespace field = replay::verdict;
  Verdict v;
  std::string path;
  const BoxRun run =
      RunTool({"--verify", "--data", data_dir_, "--max-frames", std::to_string(limits_.max_frames)},
              recording, true, limits_.cpu_seconds, limits_.wall_seconds, kMaxVerifyOutput, &path);
  if (EndedByTheBox(run, v)) return v;
  // The verdict is the tool's line of JSON; a run that gives none, whatever its status, failed.
  nlohmann::json j;
  std::string verdict;
  try {
    j = nlohmann::json::parse(run.out);
    verdict = j.at(field::kVerdict).get<std::string>();
  } catch (const std::exception&) {
  }
  const int code = ExitCode(run);
  if (verdict == field::kRefused) {
    v.kind = Verdict::Kind::kRefused;
    try {
      v.reason = Named(j.at(field::kReason).get<std::string>(), path);
    } catch (const std::exception&) {
      v.kind = Verdict::Kind::kFailed;
      v.reason = "the verifier's answer was not understood";
    }
    return v;
  }
  if (verdict != field::kTaken || code != 0) {
    if (code != 0) {
      ToolFailed(run, v);
    } else {
      v.reason = "the verifier's answer was not understood";
    }
    return v;
  }
  try {
    v.frames = j.at(field::kFrames).get<std::int64_t>();
    if (!j.at(field::kBest).is_null()) v.best = j.at(field::kBest).get<std::int64_t>();
  } catch (const std::exception&) {
    v.reason = "the verifier's answer was not understood";
    return v;
  }
  if (!v.best) {
    v.kind = Verdict::Kind::kRefused;
    v.reason = "the recording holds no game";
    return v;
  }
  v.kind = Verdict::Kind::kVerified;
  return v;
}

}  // namespace ravonik::hall
