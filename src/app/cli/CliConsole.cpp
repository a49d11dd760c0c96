#include "app/cli/CliConsole.h"

#include "platform/Strings.h"

namespace kavro {
namespace {

// The first width-1 characters of row (UTF-8 aware), so that the terminal
// never wraps it and the block's height stays what was counted.
std::string FitRow(const std::string& row, size_t width) {
  size_t i = 0, characters = 0;
  while (i < row.size() && characters + 1 < width) {
    NextUtf8CodePoint(row, i);
    ++characters;
  }
  return row.substr(0, i);
}

// Reply errors carry the server's text with CR LF after every line: on a
// terminal that is a line feed between the lines and none at the end.
std::string UnixLineEnds(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

}  // namespace

TCliConsole::TCliConsole(std::ostream& err, bool progress, size_t width)
    : FErr(err), FProgress(progress), FWidth(width < 20 ? 20 : width) {}

void TCliConsole::Line(const std::string& line) {
  std::lock_guard lock(FLock);
  EraseBlock();
  FErr << UnixLineEnds(line) << '\n';
  DrawBlock();
  FErr.flush();
}

void TCliConsole::SetProgress(std::vector<std::string> rows) {
  if (!FProgress) return;
  std::lock_guard lock(FLock);
  EraseBlock();
  FRows = std::move(rows);
  DrawBlock();
  FErr.flush();
}

void TCliConsole::EraseBlock() {
  if (FShownRows == 0) return;
  // Cursor up to the block's first row, then erase to the end of the screen.
  FErr << "\x1b[" << FShownRows << "A\r\x1b[J";
  FShownRows = 0;
}

void TCliConsole::DrawBlock() {
  if (!FProgress) return;
  for (const std::string& row : FRows) FErr << FitRow(row, FWidth) << '\n';
  FShownRows = FRows.size();
}

}  // namespace kavro
