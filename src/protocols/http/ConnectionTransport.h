#pragma once
// TConnectionHttpTransport: the HTTP engine's byte pipe over a transfer
// object's TLS connection handler (net/TlsConnection.h). For "https" the
// handler runs TLS from the first byte with the request URL as server name;
// for "http" it is switched to pass-through. A proxy tunnel configured on the
// handler is used as it is. The handler is not owned.
//
// It reports the owning client's status lines around its own opening and
// closing ("Verbunden.", "Verbindung wird getrennt."); the handler reports
// the rest. The read time-out is "none" at every open: the HTTP client waits
// for an answer without limit.

#include "net/TlsConnection.h"
#include "protocols/http/HttpTransport.h"

namespace kavro {

class TConnectionHttpTransport : public THttpTransport {
public:
  explicit TConnectionHttpTransport(TTlsConnection& connection) : FConnection(connection) {}
  ~TConnectionHttpTransport() override { Close(); }

  void Open(const THttpTarget& target) override;
  void Close() noexcept override;
  void Abort() noexcept override;
  bool IsOpen() const override { return FOpen; }
  size_t Receive(void* buffer, size_t size) override;
  bool WaitReadable(int timeoutMs) override;
  bool Pending() const override { return FOpen && FConnection.DataPending(); }
  void Send(const void* data, size_t size) override;

  TTlsConnection& Connection() { return FConnection; }

private:
  void CloseConnection(bool abortive) noexcept;

  TTlsConnection& FConnection;
  bool FOpen = false;
};

}  // namespace kavro
