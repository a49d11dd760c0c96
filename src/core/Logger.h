#pragma once
// The status log as the transfer objects see it: a sink for text lines.
//
// Thread contract: Add may be called from any thread at any time (transfer
// objects log on the worker's pool threads while the user interface shows
// the log). Implementations synchronise themselves; the GUI's implementation
// posts the line to its thread. A logger is never owned by a transfer object
// or the worker: its owner keeps it alive longer than every object that was
// given it.

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace kavro {

class TLogger {
public:
  virtual ~TLogger() = default;
  // Appends one line. Must not throw; must not block on the user-interface
  // thread (a pool thread calls it while the UI thread may wait for that
  // pool thread's event hand-over).
  virtual void Add(const std::string& line) = 0;
};

// In-memory, thread-safe line list for tests and the command-line client.
class TStringListLogger : public TLogger {
public:
  void Add(const std::string& line) override;
  // A copy of the lines so far, in the order they were added.
  std::vector<std::string> Lines() const;
  size_t Count() const;
  void Clear();

private:
  mutable std::mutex FLock;  // guards FLines; taken by every thread that logs
  std::vector<std::string> FLines;
};

}  // namespace kavro
