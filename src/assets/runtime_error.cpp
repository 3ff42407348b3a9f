// Formats and writes the run-time error report, then ends the program.
#include "assets/runtime_error.h"

#include <cstdio>

#include "platform/program_end.h"

namespace ravonik {

void FatalRuntimeError(Platform& platform, int code, ErrorSite site) {
  const auto where = static_cast<std::uint32_t>(site);
  char line[64];
  std::snprintf(line, sizeof line, "Runtime error %03d at %04X:%04X.\r\n", code & 0xFF,
                static_cast<unsigned>(where >> 16), static_cast<unsigned>(where & 0xFFFF));
  platform.WriteStdout(line);
  EndProgram(code & 0xFF);
}

}  // namespace ravonik
