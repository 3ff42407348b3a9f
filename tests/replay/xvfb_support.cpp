// Starting and ending the virtual X server and the programs of a window test.
#include "xvfb_support.h"

#include <signal.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string_view>
#include <thread>

namespace ravonik::testing {

bool Have(const char* program) {
  return std::system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0;
}

bool ToolsRequired() {
  const char* required = std::getenv("RAVONIK_REQUIRE_TOOLS");
  return required && std::string_view(required) == "1";
}

bool WaitFor(const std::filesystem::path& path, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!std::filesystem::exists(path)) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

Started::~Started() {
  for (const auto& f : pid_files) {
    std::ifstream in(f);
    pid_t pid = 0;
    if (in >> pid && pid > 0) ::kill(pid, SIGTERM);
  }
}

std::string StartXvfb(const std::filesystem::path& dir, Started& started, const std::string& screen) {
  started.pid_files.push_back(dir / "xvfb.pid");
  // -noreset: the server would reset when its last client leaves (a short-lived tool) and drop
  // the connection a program is setting up meanwhile.
  const std::string command = "cd '" + dir.string() + "' && (Xvfb -displayfd 3 -screen 0 " + screen +
                              " -nolisten tcp -noreset 3>display.txt >/dev/null 2>&1 & echo $! >xvfb.pid)";
  if (std::system(command.c_str()) != 0) return "";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    std::ifstream in(dir / "display.txt");
    std::ostringstream s;
    s << in.rdbuf();
    const std::string number = s.str();
    if (number.find('\n') != std::string::npos) return ":" + number.substr(0, number.find('\n'));
    if (std::chrono::steady_clock::now() > deadline) return "";
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

bool StartInBackground(const std::filesystem::path& dir, Started& started, const std::string& name,
                       const std::string& command) {
  started.pid_files.push_back(dir / (name + ".pid"));
  const std::string line = "cd '" + dir.string() + "' && (" + command + " >" + name + ".out 2>" + name +
                           ".err & echo $! >" + name + ".pid; wait $!; echo $? >" + name + ".status) &";
  return std::system(line.c_str()) == 0;
}

std::string WindowToolCommand(const std::string& display, const std::string& tool,
                              const std::string& arguments) {
  // Under the sanitizers, the window's process is not leak-checked: the system's window and sound
  // libraries leave allocations behind, some of them in libraries already unloaded at exit, which
  // a suppression by name cannot reach. The tool's own code is leak-checked in the test's process.
  return "DISPLAY=" + display + " ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 SDL_AUDIODRIVER=dummy '" +
         tool + "' --data . " + arguments;
}

}  // namespace ravonik::testing
