// The text console on the controlling terminal, the standard streams written unbuffered, and the
// break signals turned into a request the game acts on at its next mouse read, pause or console
// write.
#include "platform/terminal_console.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace ravonik {
namespace {

volatile std::sig_atomic_t g_break_requested = 0;

struct sigaction g_previous_int, g_previous_term;

extern "C" void OnBreakSignal(int) {
  g_break_requested = 1;
}

void Install(int signal, struct sigaction& previous) {
  struct sigaction action {};
  action.sa_handler = OnBreakSignal;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a sleep or wait is cut short, so the break is acted on promptly. A second
  // signal finds the default action back in place and ends a program that no longer responds.
  action.sa_flags = SA_RESETHAND;
  sigaction(signal, &action, &previous);
}

}  // namespace

TerminalConsole::TerminalConsole() {
  g_break_requested = 0;
  const int tty = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (tty >= 0) {
    console_fd_ = tty;
    own_console_fd_ = true;
  }
  Install(SIGINT, g_previous_int);
  Install(SIGTERM, g_previous_term);
}

TerminalConsole::~TerminalConsole() {
  sigaction(SIGINT, &g_previous_int, nullptr);
  sigaction(SIGTERM, &g_previous_term, nullptr);
  if (own_console_fd_) close(console_fd_);
}

bool TerminalConsole::BreakRequested() {
  return g_break_requested != 0;
}

bool TerminalConsole::WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;  // a closed or full stream: the caller decides what that means
    }
    if (n == 0) return false;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace ravonik
