/*
 * Turns connection events into protocol-log notifications, each sent only while the log is active
 * and only when its handler is set. Data blocks are passed with CR and LF made visible, along with
 * a time stamp.
 */
#include "net/ProtocolLog.h"

#include "platform/DateTime.h"

namespace kavro {

std::string TProtocolLog::Visible(const char* AData, size_t ASize) {
  std::string text;
  text.reserve(ASize);
  for (size_t i = 0; i < ASize; ++i) {
    if (AData[i] == '\r') text += "<CR>";
    else if (AData[i] == '\n') text += "<LF>";
    else text.push_back(AData[i]);
  }
  return text;
}

// When time stamps are off, this is empty, so the handler still receives a text argument.
std::string TProtocolLog::Stamp() const { return FLogTime ? FormatIsoDateTime(Now()) : std::string(); }

void TProtocolLog::Connected(TConnection& AConnection) {
  if (FActive && OnStatus)
    OnStatus(this, TConnection::StatusText(csConnecting, AConnection.PeerAddress()) + " " +
                       TConnection::StatusText(csConnected));
}

void TProtocolLog::Disconnected(TConnection&) {
  if (FActive && OnStatus) OnStatus(this, TConnection::StatusText(csDisconnected));
}

void TProtocolLog::Received(TConnection&, const char* AData, size_t ASize) {
  if (FActive && OnReceived) OnReceived(this, Stamp(), Visible(AData, ASize));
}

void TProtocolLog::Sent(TConnection&, const char* AData, size_t ASize) {
  if (FActive && OnSent) OnSent(this, Stamp(), Visible(AData, ASize));
}

}  // namespace kavro
