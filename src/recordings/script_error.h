// A fault at one line of a script or recording, and the one way it is written for the player.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace ravonik::recordings {

// What is wrong with a script, and the line that says it (1 for the first).
class ScriptError : public std::runtime_error {
 public:
  ScriptError(int line, const std::string& message) : std::runtime_error(message), line_(line) {}
  int line() const { return line_; }

 private:
  int line_;
};

// "LINE: message", the error without its script's name.
std::string LineAndMessage(const ScriptError& error);

// "NAME:LINE: message", as compilers name a line: the one spelling of a script's error, for the
// replay tool's messages and the page's alike.
std::string ErrorLine(std::string_view script_name, const ScriptError& error);

}  // namespace ravonik::recordings
