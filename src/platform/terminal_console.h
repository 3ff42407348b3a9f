// The terminal of a program on a POSIX system: the text console, standard output, diagnostics,
// and the break signals.
#pragma once

#include <string_view>

namespace ravonik {

class TerminalConsole {
 public:
  // Opens the controlling terminal as the text console (standard error when there is none) and
  // installs the handlers of SIGINT and SIGTERM.
  TerminalConsole();
  // Puts back the handlers that were there before and closes the terminal.
  ~TerminalConsole();
  TerminalConsole(const TerminalConsole&) = delete;
  TerminalConsole& operator=(const TerminalConsole&) = delete;

  // False when the console took only part of the text, or none.
  bool WriteConsole(std::string_view text) { return WriteAll(console_fd_, text); }
  void WriteStdout(std::string_view text) { WriteAll(1, text); }
  void WriteDiagnostic(std::string_view text) { WriteAll(2, text); }

  // True once SIGINT or SIGTERM has come.
  static bool BreakRequested();

  // Writes all of the text to a file descriptor, unbuffered; false when it took only part, or none.
  static bool WriteAll(int fd, std::string_view text);

 private:
  int console_fd_ = 2;
  bool own_console_fd_ = false;
};

}  // namespace ravonik
