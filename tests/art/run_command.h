// Running a command line from a test through the shell and capturing its standard output.
#pragma once

#include <array>
#include <cstdio>
#include <string>

namespace ravonik::testing {

// Runs a command line and returns its standard output; the exit status goes to *status.
inline std::string RunCommand(const std::string& command, int* status) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return out;
  std::array<char, 256> buffer{};
  while (std::fgets(buffer.data(), int(buffer.size()), pipe)) out += buffer.data();
  *status = ::pclose(pipe);
  return out;
}

}  // namespace ravonik::testing
