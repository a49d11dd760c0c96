#pragma once
// A scripted in-memory connection for the engine tests: answers handed out
// in chosen pieces, sent bytes recorded, no sockets.

#include <string>
#include <vector>

#include "protocols/http/HttpTransport.h"

namespace kavro::test {

// Serves the bytes of `Incoming` for the current connection; each element of
// a connection's script is delivered by one Receive, so tests choose how an
// answer is split. A connection ends (Receive returns 0) when its script is
// used up. Every Open starts the next connection's script. The whole rest of
// the script counts as arrived (Pending), as on a fast network: readers that
// gather what is pending must still stop at the end of what they need.
class TScriptTransport : public THttpTransport {
public:
  std::vector<std::vector<std::string>> Connections;  // scripts, one per connection
  std::vector<THttpTarget> Opened;                     // targets, in order
  std::string Sent;                                    // everything sent, all connections

  void Open(const THttpTarget& target) override;
  void Close() noexcept override { FOpen = false; }
  bool IsOpen() const override { return FOpen; }
  size_t Receive(void* buffer, size_t size) override;
  bool WaitReadable(int timeoutMs) override;
  bool Pending() const override;
  void Send(const void* data, size_t size) override;

private:
  bool FOpen = false;
  int FConnection = -1;
  size_t FPiece = 0;
  size_t FOffset = 0;
};

// Splits a text into pieces of n bytes (n = 0: one piece).
std::vector<std::string> Pieces(const std::string& text, size_t n);


}  // namespace kavro::test
