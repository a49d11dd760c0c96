#pragma once
// kavro-transfer-cli: the transfer engine for scripts and diagnosis. One
// command line runs one command through the same worker, transfer objects
// and configuration file as the desktop window:
//
//   settings   the configuration file (--config, else the window's file when
//              it exists), then the options on top; the file is never written
//   connect    through the worker's control transfer, then --cd
//   command    ls / mkdir / rm / rmdir on the control transfer's folder;
//              get / put copies queued in the worker, --parallel at a time
//   failures   every exception the worker reports is written to standard
//              error as "[Class] message", exactly as the status log shows it
//
// Exit status: 0 success, 1 an operation failed, 2 a usage error.

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

namespace kavro {

// args: the command line without the program name. out receives the command's
// output (JSON lines); err the failures, --log lines and, when errIsTerminal,
// the progress block (terminalWidth columns).
int RunCommandLineClient(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                         bool errIsTerminal, size_t terminalWidth = 80);

// Async-signal-safe: asks the running client to cancel its copies and end
// with status 1 (the program's SIGINT/SIGTERM handler calls it).
void RequestCliCancel();

}  // namespace kavro
