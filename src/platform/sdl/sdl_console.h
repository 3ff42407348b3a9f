// The terminal side of the window backend: the text console, standard output, diagnostics, and
// the break signals.
#pragma once

#include <string_view>

namespace ravonik {

class SdlConsole {
 public:
  // Opens the controlling terminal as the text console (standard error when there is none) and
  // installs the handlers of SIGINT and SIGTERM.
  SdlConsole();
  // Puts back the handlers that were there before and closes the terminal.
  ~SdlConsole();
  SdlConsole(const SdlConsole&) = delete;
  SdlConsole& operator=(const SdlConsole&) = delete;

  void WriteConsole(std::string_view text) { WriteAll(console_fd_, text); }
  void WriteStdout(std::string_view text) { WriteAll(1, text); }
  void WriteDiagnostic(std::string_view text) { WriteAll(2, text); }

  // True once SIGINT or SIGTERM has come.
  static bool BreakRequested();

 private:
  static void WriteAll(int fd, std::string_view text);

  int console_fd_ = 2;
  bool own_console_fd_ = false;
};

}  // namespace ravonik
