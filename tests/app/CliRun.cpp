/*
 * Runs the program at KAVRO_CLI_PATH as a child with fork and execve. Its standard output and
 * error go to files in a temporary folder, and its standard input comes from /dev/null. The parent
 * waits for the child, then reads both files back into a TCliRun. The child's environment is this
 * process's environment with the given overrides applied.
 */
#include "app/CliRun.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <map>

#include "platform/TempDir.h"

extern char** environ;

namespace kavro::test {

TCliRun RunCli(const std::vector<std::string>& args,
               const std::vector<std::pair<std::string, std::string>>& environment) {
  TTempDir capture;
  const std::string outFile = capture / "out", errFile = capture / "err";

  // Everything the child needs is built before fork: only async-signal-safe
  // calls may follow it in a process with threads.
  std::map<std::string, std::string> variables;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const size_t equals = entry.find('=');
    if (equals != std::string::npos) variables[entry.substr(0, equals)] = entry.substr(equals + 1);
  }
  for (const auto& [name, value] : environment) {
    // An empty value removes the variable rather than setting it to empty, so a test can hide an
    // inherited variable.
    if (value.empty()) variables.erase(name);
    else variables[name] = value;
  }
  std::vector<std::string> envStrings;
  for (const auto& [name, value] : variables) envStrings.push_back(name + "=" + value);
  std::vector<char*> envp, argv;
  for (std::string& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string program = KAVRO_CLI_PATH;
  std::vector<std::string> argStrings = args;
  argv.push_back(program.data());
  for (std::string& s : argStrings) argv.push_back(s.data());
  argv.push_back(nullptr);

  // O_CLOEXEC keeps these descriptors out of the started program; only the copies that dup2 makes
  // on 0, 1 and 2 survive execve.
  const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  TCliRun run;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(in);
  ::close(out);
  ::close(err);
  // When fork fails, run keeps Status -1 and empty output.
  if (pid < 0) return run;
  int status = 0;
  pid_t waited;
  // waitpid is retried for as long as a signal interrupts it.
  while ((waited = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
  }
  // A child ended by a signal leaves Status at -1.
  if (waited == pid && WIFEXITED(status)) run.Status = WEXITSTATUS(status);
  run.Out = TTempDir::Read(outFile);
  run.Err = TTempDir::Read(errFile);
  return run;
}

}  // namespace kavro::test
