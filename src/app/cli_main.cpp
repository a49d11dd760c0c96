// kavro-transfer-cli: see cli/CommandLineClient.h.

#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "app/cli/CommandLineClient.h"

namespace {

void OnInterrupt(int) { kavro::RequestCliCancel(); }

size_t TerminalWidth() {
  winsize size{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

}  // namespace

int main(int argc, char** argv) {
  // The first Ctrl+C cancels the copies (a partly downloaded file never
  // replaces the old one); a second one ends the program at once.
  struct sigaction interrupt{};
  interrupt.sa_handler = OnInterrupt;
  interrupt.sa_flags = SA_RESETHAND;
  sigaction(SIGINT, &interrupt, nullptr);
  sigaction(SIGTERM, &interrupt, nullptr);
  // A closed output pipe ("| head") must not kill the program mid-copy.
  signal(SIGPIPE, SIG_IGN);

  const std::vector<std::string> args(argv + 1, argv + argc);
  const bool terminal = isatty(STDERR_FILENO) == 1;
  return kavro::RunCommandLineClient(args, std::cout, std::cerr, terminal, terminal ? TerminalWidth() : 80);
}
