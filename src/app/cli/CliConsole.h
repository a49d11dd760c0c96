#pragma once
// Standard error of the command-line client: status and failure lines from
// any thread, and on a terminal a block of progress lines below them that is
// redrawn in place.

#include <cstddef>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

namespace kavro {

class TCliConsole {
public:
  // progress: standard error is a terminal that shows the progress block;
  // width: its columns (rows are cut to fit, so that each stays one line).
  TCliConsole(std::ostream& err, bool progress, size_t width = 80);

  bool ShowsProgress() const { return FProgress; }
  // Any thread. One line (CR LF inside becomes a line feed, trailing line
  // breaks are dropped); the progress block is taken away first and drawn
  // again below it.
  void Line(const std::string& line);
  // Any thread. Replaces the progress block (nothing without a terminal).
  void SetProgress(std::vector<std::string> rows);

private:
  void EraseBlock();  // FLock held
  void DrawBlock();   // FLock held

  std::mutex FLock;
  std::ostream& FErr;
  const bool FProgress;
  const size_t FWidth;
  std::vector<std::string> FRows;
  size_t FShownRows = 0;
};

}  // namespace kavro
