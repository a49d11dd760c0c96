#pragma once
// Runs the built kavro-transfer-cli as a child process and collects what it
// printed, as a script would.

#include <string>
#include <utility>
#include <vector>

namespace kavro::test {

struct TCliRun {
  int Status = -1;  // exit status; -1 when the program did not end normally
  std::string Out;
  std::string Err;
};

// environment: variables set (or, with an empty value, removed) for the
// child on top of this process's environment.
TCliRun RunCli(const std::vector<std::string>& args,
               const std::vector<std::pair<std::string, std::string>>& environment = {});

}  // namespace kavro::test
