// Tests on a virtual X server: a server of the test's own, and programs started in the background
// beside it, each ended when the test ends.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace ravonik::testing {

// True when the program is on the PATH.
bool Have(const char* program);

// True under RAVONIK_REQUIRE_TOOLS=1, where every tool the tests use has been installed.
bool ToolsRequired();

// Ends a test that lacks a tool: a skip, or, when tools are required, a failure with its reason.
#define RAVONIK_SKIP_WITHOUT_TOOL(why)                                                              \
  do {                                                                                              \
    if (::ravonik::testing::ToolsRequired()) GTEST_FAIL() << (why) << " (RAVONIK_REQUIRE_TOOLS=1)"; \
    GTEST_SKIP() << (why);                                                                          \
  } while (0)

// Waits until the file exists; false after `limit`.
bool WaitFor(const std::filesystem::path& path, std::chrono::seconds limit);

// Processes a test started, by the pid files they wrote, ended (SIGTERM) when the test ends.
struct Started {
  std::vector<std::filesystem::path> pid_files;
  ~Started();
};

// Starts Xvfb with one screen of this size in `dir`, where it writes xvfb.pid; the server picks a
// free display itself, so that parallel runs never meet. Returns the display (":N"), or "" when
// the server has not come up within 10 s.
std::string StartXvfb(const std::filesystem::path& dir, Started& started, const std::string& screen);

// Runs a simple shell command (a program with its environment and arguments) in `dir` in the
// background, with its output in NAME.out and NAME.err, its pid in NAME.pid and, once it has
// ended, its exit status in NAME.status. False when the shell could not start it.
bool StartInBackground(const std::filesystem::path& dir, Started& started, const std::string& name,
                       const std::string& command);

// The command that runs the replay tool with these arguments on this display, with its data in the
// current directory and no sound device.
std::string WindowToolCommand(const std::string& display, const std::string& tool,
                              const std::string& arguments);

}  // namespace ravonik::testing
