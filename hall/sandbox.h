// The box a verifier runs in: a child process that may read and execute only what it is given,
// write no file, open no TCP or UDP socket, hold few files, and dies with the process that made it.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "verify_contract.h"

namespace ravonik::hall {

// The Landlock ABI the kernel offers, 0 where it offers none (an older kernel, or the LSM off).
int LandlockAbi();

struct BoxRules {
  // Files and folders the boxed program may read and execute (a folder: everything beneath it).
  // The program's own binary, with the interpreter its first line names when it is a script, and
  // the system's shared libraries are added to them.
  std::vector<std::string> readable;
  unsigned cpu_seconds = replay::kDefaultVerifySeconds;
  std::uint64_t memory_bytes = 0;  // its address space; 0 for no limit (AddressSanitizer needs none)
  unsigned open_files = 16;
  // For the box's own tests: the highest Landlock ABI used (the kernel's when higher), and the
  // seccomp filter that refuses Internet sockets.
  int landlock_abi_cap = std::numeric_limits<int>::max();
  bool seccomp = true;
};

// What one boxed run gave.
struct BoxRun {
  bool started = false;    // false: no process could be made; `err` says why
  bool timed_out = false;  // killed at the wall-time deadline
  int status = 0;          // as waitpid gives it
  std::string out, err;    // what it wrote, cut at the run's limits
  bool cut = false;        // it wrote more on a stream than the limit, and was killed there
};

// The exit status of a child whose box could not be closed: it never runs the program.
constexpr int kBoxFailed = 126;

struct BoxRunLimits {
  unsigned wall_seconds = 40;
  std::size_t max_out = 64 * 1024;
  std::size_t max_err = 64 * 1024;
  // Called in the parent with the child's id as soon as it is made.
  std::function<void(pid_t)> started;
};

// Runs argv (argv[0] a path) in its own box, standard input /dev/null, and reads its standard
// output and error against a wall-time deadline, killing it there. The rules' Landlock set is made
// before the fork; between fork and exec the child makes only async-signal-safe system calls (the
// hall has other threads): it dies with the thread that made it (PR_SET_PDEATHSIG, SIGKILL), takes
// no new privileges, gets its limits (CPU, address space, no file bytes, few open files, no core)
// and its Landlock and seccomp rules, closes every other descriptor and runs the program. A child
// that cannot close its box exits with kBoxFailed before the program runs. Run it from a thread
// that lives as long as the run: the child dies when that thread ends.
BoxRun RunBoxed(const std::vector<std::string>& argv, const BoxRules& rules, const BoxRunLimits& limits);

}  // namespace ravonik::hall
