// The spelling of a script's error.
#include "recordings/script_error.h"

namespace ravonik::recordings {

std::string LineAndMessage(const ScriptError& error) {
  return std::to_string(error.line()) + ": " + error.what();
}

std::string ErrorLine(std::string_view script_name, const ScriptError& error) {
  return std::string(script_name) + ":" + LineAndMessage(error);
}

}  // namespace ravonik::recordings
