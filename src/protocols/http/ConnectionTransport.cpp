/*
 * Wraps a borrowed TTlsConnection as the HTTP byte pipe: Open configures and opens it, Receive,
 * WaitReadable and Send pass through to it, and Close or Abort shut it down. FOpen records whether
 * this transport opened the connection. Every operation checks FOpen first, so after a close or an
 * end of stream Receive and Send throw ENotConnected.
 */
#include "protocols/http/ConnectionTransport.h"

#include <algorithm>

#include "net/NetTexts.h"

namespace kavro {

void TConnectionHttpTransport::Open(const THttpTarget& target) {
  // Closing first drops any earlier connection and its buffered bytes before the new target's
  // settings are applied.
  Close();
  FConnection.ClearInputBuffer();
  FConnection.SetHost(target.Host);
  FConnection.SetPort(target.Port);
  FConnection.SetIPVersion(target.IPv6 ? ipV6 : ipV4);
  FConnection.SetReadTimeout(-1);
  FConnection.SetPassThrough(!target.Tls);
  FConnection.SetURIToCheck(target.Tls ? target.Uri : std::string());
  FConnection.Open();  // closes itself again on failure
  // Set only after Open returns, so a throwing Open leaves the transport closed.
  FOpen = true;
  FConnection.DoStatus(csConnected);
}

void TConnectionHttpTransport::Close() noexcept { CloseConnection(false); }

void TConnectionHttpTransport::Abort() noexcept { CloseConnection(true); }

void TConnectionHttpTransport::CloseConnection(bool abortive) noexcept {
  if (!FOpen) return;
  // Cleared before closing, so a repeated or re-entrant call returns at once.
  FOpen = false;
  try {
    if (FConnection.Opened()) FConnection.DoStatus(csDisconnecting);
    if (abortive) FConnection.Abort();
    else FConnection.Close();
  } catch (...) {
    // Closing must not fail; a receiver's failure is dropped here.
  }
  FConnection.ClearInputBuffer();
}

size_t TConnectionHttpTransport::Receive(void* buffer, size_t size) {
  if (!FOpen) throw ENotConnected(texts::sNotConnected);
  // Straight into the caller's buffer; a failure that ended the connection
  // is raised by the handler.
  const size_t n = FConnection.ReceiveSome(buffer, size);
  // A zero-byte read into a non-empty buffer is taken as end of stream.
  if (n == 0 && size > 0) Close();
  return n;
}

bool TConnectionHttpTransport::WaitReadable(int timeoutMs) {
  if (!FOpen) return false;
  // A dropped connection also counts as readable, so the caller's next Receive finds the end.
  if (FConnection.InputBufferSize() > 0 || !FConnection.Opened()) return true;
  FConnection.WaitForData(timeoutMs);
  return FConnection.InputBufferSize() > 0 || !FConnection.Opened();
}

void TConnectionHttpTransport::Send(const void* data, size_t size) {
  if (!FOpen) throw ENotConnected(texts::sNotConnected);
  FConnection.Write(data, size);
}

}  // namespace kavro
