/*
 * Implements the scripted transport around one shared cursor of connection, piece and offset. Open
 * moves the cursor to the next connection's script and resets it. Receive consumes at most one
 * piece per call and closes the connection when the script runs out. WaitReadable and Pending only
 * look at the cursor without moving it, and Send appends to a log. Open must come before any
 * Receive, WaitReadable or Send on each connection.
 */
#include "TestTransports.h"

#include <cstring>
#include <stdexcept>

#include "protocols/http/HttpInput.h"

namespace kavro::test {

// With n = 0 the whole text is one piece, but an empty text with n > 0 gives no pieces, so the
// connection ends on its first Receive; for example, 10 bytes with n = 4 give pieces of 4, 4 and 2
// bytes.
std::vector<std::string> Pieces(const std::string& text, size_t n) {
  if (n == 0) return {text};
  std::vector<std::string> out;
  for (size_t i = 0; i < text.size(); i += n) out.push_back(text.substr(i, n));
  return out;
}

void TScriptTransport::Open(const THttpTarget& target) {
  Opened.push_back(target);
  // FConnection starts at -1, so the first Open selects script 0; the target is recorded even when
  // no script is left and Open throws.
  ++FConnection;
  FPiece = 0;
  FOffset = 0;
  if (FConnection >= static_cast<int>(Connections.size())) throw std::runtime_error("no scripted connection");
  FOpen = true;
}

size_t TScriptTransport::Receive(void* buffer, size_t size) {
  if (!FOpen) throw ENotConnected("closed");
  const auto& script = Connections[FConnection];
  // Used-up and empty pieces are skipped here, so a piece boundary is never returned as a
  // zero-byte read, which would look like a close.
  while (FPiece < script.size() && FOffset >= script[FPiece].size()) {
    ++FPiece;
    FOffset = 0;
  }
  if (FPiece >= script.size()) {
    FOpen = false;
    return 0;
  }
  const std::string& piece = script[FPiece];
  // A buffer smaller than the rest of the piece gets a partial copy, and FOffset keeps the place
  // where the next Receive resumes in the same piece.
  const size_t n = std::min(size, piece.size() - FOffset);
  std::memcpy(buffer, piece.data() + FOffset, n);
  FOffset += n;
  return n;
}

bool TScriptTransport::WaitReadable(int) {
  // Scripted data is "ready" only while the current piece has bytes left:
  // an idle connection between answers reads as quiet.
  if (!FOpen) return false;
  const auto& script = Connections[FConnection];
  return FPiece < script.size() && FOffset < script[FPiece].size();
}

bool TScriptTransport::Pending() const {
  if (!FOpen) return false;
  const auto& script = Connections[FConnection];
  // Unlike WaitReadable, this looks past the current piece: any later non-empty piece counts as
  // already arrived.
  for (size_t piece = FPiece; piece < script.size(); ++piece)
    if (script[piece].size() > (piece == FPiece ? FOffset : 0)) return true;
  return false;
}

void TScriptTransport::Send(const void* data, size_t size) {
  if (!FOpen) throw ENotConnected("closed");
  Sent.append(static_cast<const char*>(data), size);
}

}  // namespace kavro::test
