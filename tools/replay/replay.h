// The replay tool as a function: its command line, the run of the game it asks for, and the status.
#pragma once

#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "recordings/script.h"

namespace ravonik {
class Display;
}

namespace ravonik::replay {

// The status of a bad command line or script.
constexpr int kUsageError = 2;
// The status when the tool cannot write its own output (a screenshot, the trace, the recording).
constexpr int kToolFailure = 125;

struct ReplayOptions {
  bool help = false;
  std::string data_dir;  // empty: the current directory
  std::optional<std::uint64_t> seed;
  std::string trace_path;
  bool window = false;
  bool benchmark = false;
  bool any_data = false;  // replays on data files other than the recorded ones
  std::string record_path;
  bool verify = false;     // replays a recording headless and prints what its games scored
  bool canonical = false;  // prints a recording's canonical form and its mouse reads
  std::string shots_dir;   // where `shot` lines write; empty: a script with one is refused
  std::optional<std::uint64_t> max_frames;
  std::string script_path;  // "-" for standard input
};

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Parses the arguments after the program name; throws UsageError.
ReplayOptions ParseCommandLine(const std::vector<std::string>& args);

extern const char* const kUsageText;

// Makes the window backend for --window and --record; empty when the build has none.
using WindowFactory = std::function<std::unique_ptr<Backend>()>;

struct ReplayEnvironment {
  std::ostream& out;  // the tool's standard output
  std::ostream& err;  // the tool's standard error
  WindowFactory make_window;
  // Standard input, for a script named "-".
  std::istream* in = nullptr;
};

// Reads and parses the script at `path` ("-" for env.in); on failure writes the reason to env.err.
std::optional<recordings::Script> LoadScript(const std::string& path, ReplayEnvironment& env);

// The whole tool: parses the arguments, runs the game as they ask, and returns the exit status.
int ReplayMain(const std::vector<std::string>& args, ReplayEnvironment env);

}  // namespace ravonik::replay
