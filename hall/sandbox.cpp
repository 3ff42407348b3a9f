// The verifier's box: a Landlock rule set made before the fork, a seccomp filter, limits and the
// death signal set in the child with system calls only, and the child's output read against a
// deadline.
#include "sandbox.h"

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <iterator>
#include <utility>

namespace ravonik::hall {
namespace {

// Landlock's system calls and flags as the kernel defines them: the system's header may be older
// than the running kernel, whose ABI is asked at run time.
#ifndef SYS_landlock_create_ruleset
#define SYS_landlock_create_ruleset 444
#define SYS_landlock_add_rule 445
#define SYS_landlock_restrict_self 446
#endif
constexpr unsigned kCreateRulesetVersion = 1u << 0;
constexpr int kRulePathBeneath = 1;
constexpr std::uint64_t kFsExecute = 1ull << 0;
constexpr std::uint64_t kFsReadFile = 1ull << 2;
constexpr std::uint64_t kFsReadDir = 1ull << 3;
// ABI 1 handles execute, write, read, read a folder, remove a folder or file, and make each kind
// of file (bits 0 to 12); ABI 2 adds linking and renaming across folders, ABI 3 truncating, ABI 5
// device ioctls.
constexpr std::uint64_t kFsAbi1 = (1ull << 13) - 1;
constexpr std::uint64_t kFsRefer = 1ull << 13;
constexpr std::uint64_t kFsTruncate = 1ull << 14;
constexpr std::uint64_t kFsIoctlDev = 1ull << 15;
// ABI 4: binding and connecting TCP sockets.
constexpr std::uint64_t kNetBindTcp = 1ull << 0;
constexpr std::uint64_t kNetConnectTcp = 1ull << 1;
// ABI 6: abstract Unix sockets and signals outside the box.
constexpr std::uint64_t kScopeAbstractUnixSocket = 1ull << 0;
constexpr std::uint64_t kScopeSignal = 1ull << 1;

struct RulesetAttr {
  std::uint64_t handled_access_fs = 0;
  std::uint64_t handled_access_net = 0;
  std::uint64_t scoped = 0;
};
struct __attribute__((packed)) PathBeneathAttr {
  std::uint64_t allowed_access = 0;
  std::int32_t parent_fd = -1;
};

// The shared libraries and the loader's cache, wherever this system keeps them.
constexpr const char* kSystemLibraries[] = {"/lib",       "/lib64",         "/usr/lib",
                                            "/usr/lib64", "/usr/local/lib", "/etc/ld.so.cache"};
// AddressSanitizer reads its own maps in /proc at start-up and exit.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { Reset(); }
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    Reset();
    fd_ = std::exchange(other.fd_, -1);
    return *this;
  }
  int get() const { return fd_; }
  void Reset() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// The interpreter a script's first line names ("#!/bin/sh -e" gives /bin/sh), or nothing.
std::string Interpreter(const std::string& program) {
  // The kernel reads at most this much of a script's first line.
  char head[256] = {};
  std::ifstream in(program, std::ios::binary);
  in.read(head, sizeof head);
  const std::string line(head, static_cast<std::size_t>(in.gcount()));
  if (line.rfind("#!", 0) != 0) return "";
  const std::size_t start = line.find_first_not_of(" \t", 2);
  if (start == std::string::npos) return "";
  return line.substr(start, line.find_first_of(" \t\r\n", start) - start);
}

// The Landlock rule set of a run: read and execute beneath each path given, nothing else of the
// file system, no TCP bind or connect, no abstract socket or signal outside. No descriptor when
// the kernel offers no Landlock; `error` set when it offers one that could not be made.
Fd MakeRuleset(const BoxRules& rules, const std::vector<std::string>& paths, std::string& error) {
  const int abi = std::min(LandlockAbi(), rules.landlock_abi_cap);
  if (abi <= 0) return Fd();
  RulesetAttr attr;
  attr.handled_access_fs =
      kFsAbi1 | (abi >= 2 ? kFsRefer : 0) | (abi >= 3 ? kFsTruncate : 0) | (abi >= 5 ? kFsIoctlDev : 0);
  std::size_t size = sizeof attr.handled_access_fs;
  if (abi >= 4) {
    attr.handled_access_net = kNetBindTcp | kNetConnectTcp;
    size += sizeof attr.handled_access_net;
  }
  if (abi >= 6) {
    attr.scoped = kScopeAbstractUnixSocket | kScopeSignal;
    size += sizeof attr.scoped;
  }
  Fd ruleset(static_cast<int>(syscall(SYS_landlock_create_ruleset, &attr, size, 0)));
  if (ruleset.get() < 0) {
    error = std::string("cannot make the Landlock rule set: ") + std::strerror(errno);
    return Fd();
  }
  for (const std::string& path : paths) {
    // A path that is not there gives nothing to read: the program finds it missing.
    const Fd target(open(path.c_str(), O_PATH | O_CLOEXEC));
    struct stat st;
    if (target.get() < 0 || fstat(target.get(), &st) != 0) continue;
    PathBeneathAttr rule;
    rule.allowed_access = kFsExecute | kFsReadFile | (S_ISDIR(st.st_mode) ? kFsReadDir : 0);
    rule.parent_fd = target.get();
    if (syscall(SYS_landlock_add_rule, ruleset.get(), kRulePathBeneath, &rule, 0) != 0) {
      error = "cannot let the box read " + path + ": " + std::strerror(errno);
      return Fd();
    }
  }
  return ruleset;
}

// The seccomp filter: sockets of no family but Unix (no TCP, no UDP, no raw packets, whatever the
// Landlock ABI), and no io_uring, which could open them past the filter. A call from another
// architecture's table is refused as a whole.
#if defined(__x86_64__)
#define RAVONIK_SECCOMP_ARCH AUDIT_ARCH_X86_64
#elif defined(__aarch64__)
#define RAVONIK_SECCOMP_ARCH AUDIT_ARCH_AARCH64
#endif
#ifdef RAVONIK_SECCOMP_ARCH
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr unsigned kFirstArgumentLow = offsetof(seccomp_data, args);
#else
constexpr unsigned kFirstArgumentLow = offsetof(seccomp_data, args) + 4;
#endif
const sock_filter kSocketFilter[] = {
    BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, RAVONIK_SECCOMP_ARCH, 1, 0),
    BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
    BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
#if defined(__x86_64__)
    // The x32 calls, numbered from bit 30.
    BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, 0x40000000u, 0, 1),
    BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EACCES),
#endif
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_io_uring_setup, 0, 1),
    BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_socket, 1, 0),
    BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kFirstArgumentLow),
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AF_UNIX, 1, 0),
    BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EACCES),
    BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
};
constexpr bool kHaveSocketFilter = true;
#else
const sock_filter kSocketFilter[] = {BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW)};
constexpr bool kHaveSocketFilter = false;
#endif

// Everything the child needs, made before the fork so that the child only makes system calls.
struct ChildPlan {
  std::vector<const char*> argv;
  int out = -1, err = -1;
  pid_t parent = 0;
  int ruleset = -1;
  bool seccomp = false;
  sock_fprog filter{};
  rlimit cpu{}, memory{}, no_bytes{}, files{}, no_core{};
  bool limit_memory = false;
};

// Says which step failed on the child's standard error and ends it: write() and _exit() are
// async-signal-safe.
[[noreturn]] void ChildFails(const char* step) {
  const char prefix[] = "ravonik-hall: the verifier's box could not be closed: ";
  [[maybe_unused]] ssize_t ignored = write(2, prefix, sizeof prefix - 1);
  ignored = write(2, step, std::strlen(step));
  ignored = write(2, "\n", 1);
  _exit(kBoxFailed);
}

[[noreturn]] void RunChild(const ChildPlan& p) {
  // Dies with the thread that made it; a parent already gone before the signal was asked for is
  // seen in the parent's id, which is then another's.
  if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) _exit(kBoxFailed);
  if (getppid() != p.parent) _exit(kBoxFailed);
  if (dup2(p.out, 1) < 0 || dup2(p.err, 2) < 0) _exit(kBoxFailed);
  const int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (null < 0 || dup2(null, 0) < 0) ChildFails("/dev/null");
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) ChildFails("no new privileges");
  if (setrlimit(RLIMIT_CPU, &p.cpu) != 0 || (p.limit_memory && setrlimit(RLIMIT_AS, &p.memory) != 0) ||
      setrlimit(RLIMIT_FSIZE, &p.no_bytes) != 0 || setrlimit(RLIMIT_NOFILE, &p.files) != 0 ||
      setrlimit(RLIMIT_CORE, &p.no_core) != 0)
    ChildFails("limits");
  if (p.ruleset >= 0 && syscall(SYS_landlock_restrict_self, p.ruleset, 0) != 0) ChildFails("Landlock");
  if (p.seccomp && syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &p.filter) != 0) ChildFails("seccomp");
  if (syscall(SYS_close_range, 3u, ~0u, 0u) != 0) ChildFails("close_range");
  execv(p.argv[0], const_cast<char* const*>(p.argv.data()));
  _exit(127);
}

}  // namespace

int LandlockAbi() {
  const long abi = syscall(SYS_landlock_create_ruleset, nullptr, 0, kCreateRulesetVersion);
  return abi > 0 ? static_cast<int>(abi) : 0;
}

BoxRun RunBoxed(const std::vector<std::string>& argv, const BoxRules& rules, const BoxRunLimits& limits) {
  BoxRun run;
  std::vector<std::string> paths = rules.readable;
  paths.push_back(argv.at(0));
  if (const std::string interpreter = Interpreter(argv[0]); !interpreter.empty())
    paths.push_back(interpreter);
  paths.insert(paths.end(), std::begin(kSystemLibraries), std::end(kSystemLibraries));
  if (kSanitized) paths.push_back("/proc");
  std::string error;
  const Fd ruleset = MakeRuleset(rules, paths, error);
  if (!error.empty()) {
    run.err = error;
    return run;
  }

  int out[2], err[2];
  if (pipe2(out, O_CLOEXEC) != 0) {
    run.err = std::string("cannot make a pipe: ") + std::strerror(errno);
    return run;
  }
  if (pipe2(err, O_CLOEXEC) != 0) {
    run.err = std::string("cannot make a pipe: ") + std::strerror(errno);
    close(out[0]);
    close(out[1]);
    return run;
  }
  ChildPlan plan;
  for (const std::string& a : argv) plan.argv.push_back(a.c_str());
  plan.argv.push_back(nullptr);
  plan.out = out[1];
  plan.err = err[1];
  plan.parent = getpid();
  plan.ruleset = ruleset.get();
  plan.seccomp = rules.seccomp && kHaveSocketFilter;
  plan.filter = {static_cast<unsigned short>(std::size(kSocketFilter)),
                 const_cast<sock_filter*>(kSocketFilter)};
  plan.cpu = {rules.cpu_seconds, rules.cpu_seconds + 1};
  plan.limit_memory = rules.memory_bytes > 0;
  plan.memory = {rules.memory_bytes, rules.memory_bytes};
  plan.files = {rules.open_files, rules.open_files};
  const pid_t pid = fork();
  if (pid == 0) RunChild(plan);
  close(out[1]);
  close(err[1]);
  if (pid < 0) {
    run.err = std::string("cannot start a process: ") + std::strerror(errno);
    close(out[0]);
    close(err[0]);
    return run;
  }
  run.started = true;
  if (limits.started) limits.started(pid);

  // The pipes until both close, then the child's end, all against the one deadline.
  std::string* text[2] = {&run.out, &run.err};
  const std::size_t most[2] = {limits.max_out, limits.max_err};
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limits.wall_seconds);
  const auto time_left = [&] {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<std::int64_t>(0, left.count()));
  };
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    const int left = time_left();
    if (left == 0) {
      run.timed_out = true;
      break;
    }
    const int ready = poll(fds, 2, left);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buffer[65536];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n > 0 && text[i]->size() + static_cast<std::size_t>(n) <= most[i]) {
        text[i]->append(buffer, static_cast<std::size_t>(n));
        continue;
      }
      if (n > 0) {
        // More than a run may say: what it says is not taken, and the run is over.
        run.cut = true;
        text[i]->append(buffer, most[i] - text[i]->size());
        kill(pid, SIGKILL);
      }
      close(fds[i].fd);
      fds[i].fd = -1;
    }
  }
  for (const pollfd& p : fds)
    if (p.fd >= 0) close(p.fd);
  // A child that has closed its output may still run: its end is awaited until the deadline too.
  if (!run.timed_out) {
    const Fd exit_fd(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
    if (exit_fd.get() >= 0) {
      pollfd end{exit_fd.get(), POLLIN, 0};
      int ready;
      while ((ready = poll(&end, 1, time_left())) < 0 && errno == EINTR) {
      }
      run.timed_out = ready == 0;
    }
  }
  if (run.timed_out) kill(pid, SIGKILL);
  while (waitpid(pid, &run.status, 0) < 0 && errno == EINTR) {
  }
  return run;
}

}  // namespace ravonik::hall
