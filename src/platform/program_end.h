// The one way the program ends: an exit status carried up to the entry point.
#pragma once

namespace ravonik {

// Thrown by EndProgram and caught only by RunProgram, which turns it into the exit status.
struct ProgramEnd {
  int status;
};

[[noreturn]] inline void EndProgram(int status) {
  throw ProgramEnd{status};
}

}  // namespace ravonik
