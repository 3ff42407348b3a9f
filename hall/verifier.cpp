// The verifier process: forked with its limits set before it runs the replay tool, its output read
// through pipes against a deadline, and killed when the deadline passes. Only a clean exit with one
// well-formed JSON object counts; anything else stores nothing.
#include "verifier.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <vector>

namespace ravonik::hall {
namespace {

// AddressSanitizer reserves terabytes of address space for its shadow memory: a tool built with it
// cannot run under an address-space limit, and runs without one.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kLimitAddressSpace = false;
#else
constexpr bool kLimitAddressSpace = true;
#endif

// What the tool may print before it is cut off: its JSON object is far smaller.
constexpr std::size_t kMaxOutput = 64 * 1024;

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

// The tool's first line on standard error, with its name and the scratch file's name taken out.
std::string Reason(std::string err, const std::string& path) {
  err = err.substr(0, err.find('\n'));
  const std::string prefix = "ravonik-replay: ";
  if (err.rfind(prefix, 0) == 0) err.erase(0, prefix.size());
  if (err.rfind(path, 0) == 0) err.replace(0, path.size(), "recording");
  return err.empty() ? "the recording was refused" : err;
}

}  // namespace

Verifier::Verifier(std::string replay, std::string data_dir, std::string scratch_dir, VerifierLimits limits)
    : replay_(std::move(replay)),
      data_dir_(std::move(data_dir)),
      scratch_dir_(std::move(scratch_dir)),
      limits_(limits) {}

// Placeholder until the replay tool's canonical mode is wired in: the recording as sent.
Canonical Verifier::Canonicalize(const std::string& recording) const {
  Canonical c;
  c.kind = Canonical::Kind::kTaken;
  c.recording = recording;
  return c;
}

Verdict Verifier::Verify(const std::string& recording) const {
  Verdict v;
  ScratchFile file(scratch_dir_, recording);
  if (!file.ok()) {
    v.reason = "cannot write the recording for the verifier";
    return v;
  }
  const std::string max_frames = std::to_string(limits_.max_frames);
  std::vector<const char*> argv = {replay_.c_str(),     "--verify",     "--data",
                                   data_dir_.c_str(),   "--max-frames", max_frames.c_str(),
                                   file.path().c_str(), nullptr};
  int out[2], err[2];
  if (pipe2(out, O_CLOEXEC) != 0) {
    v.reason = "cannot start the verifier";
    return v;
  }
  if (pipe2(err, O_CLOEXEC) != 0) {
    close(out[0]);
    close(out[1]);
    v.reason = "cannot start the verifier";
    return v;
  }
  const rlimit cpu{limits_.cpu_seconds, limits_.cpu_seconds + 1};
  const rlimit memory{limits_.memory_bytes, limits_.memory_bytes};
  const rlimit no_core{0, 0};
  const pid_t pid = fork();
  if (pid == 0) {
    // Only async-signal-safe calls between fork and exec: the hall has other threads.
    dup2(out[1], 1);
    dup2(err[1], 2);
    const int null = open("/dev/null", O_RDONLY);
    if (null >= 0) dup2(null, 0);
    close_range(3, ~0u, 0);
    setrlimit(RLIMIT_CPU, &cpu);
    if (kLimitAddressSpace) setrlimit(RLIMIT_AS, &memory);
    setrlimit(RLIMIT_CORE, &no_core);
    execv(argv[0], const_cast<char* const*>(argv.data()));
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  if (pid < 0) {
    close(out[0]);
    close(err[0]);
    v.reason = "cannot start the verifier";
    return v;
  }

  std::string text[2];
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limits_.wall_seconds);
  bool timed_out = false;
  int open_pipes = 2;
  while (open_pipes > 0) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timed_out = true;
      break;
    }
    const int ready = poll(fds, 2, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buffer[4096];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0 || text[i].size() > kMaxOutput) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_pipes;
      } else {
        text[i].append(buffer, static_cast<std::size_t>(n));
      }
    }
  }
  for (pollfd& p : fds)
    if (p.fd >= 0) close(p.fd);
  if (timed_out) kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }

  // A replay that needs more time than its limits is the recording's doing; a crash is not.
  if (timed_out || (WIFSIGNALED(status) && (WTERMSIG(status) == SIGXCPU || WTERMSIG(status) == SIGKILL))) {
    v.kind = Verdict::Kind::kRefused;
    v.reason = "the recording takes too long to verify";
    return v;
  }
  if (WIFSIGNALED(status)) {
    v.reason = std::string("the verifier crashed (") + strsignal(WTERMSIG(status)) + ")";
    return v;
  }
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (code == 2 || code == 3) {
    v.kind = Verdict::Kind::kRefused;
    v.reason = Reason(text[1], file.path());
    return v;
  }
  if (code != 0) {
    v.reason = code == 127 ? "the verifier could not be run"
                           : "the verifier failed: " + Reason(text[1], file.path());
    return v;
  }
  try {
    const nlohmann::json j = nlohmann::json::parse(text[0]);
    v.frames = j.at("frames").get<std::int64_t>();
    if (!j.at("best").is_null()) v.best = j.at("best").get<std::int64_t>();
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
