#pragma once
// TProtocolLog: a connection intercept that reports the traffic of a
// connection as text, for a protocol trace in the status log. It is created
// switched off; while off it reports nothing. When on, every block sent or
// received becomes one notification with a time stamp as text and the block
// as data (CR and LF shown as "<CR>" and "<LF>"), and opening and closing
// become status notifications.
//
// Threads: the connection's thread; Active may be switched between
// operations.

#include <functional>
#include <string>

#include "net/Connection.h"
#include "platform/Object.h"

namespace kavro {

// ASender: the protocol log; AText: the time stamp; AData: the block.
using TProtocolDataEvent =
    std::function<void(TObject* ASender, const std::string& AText, const std::string& AData)>;
using TProtocolStatusEvent = std::function<void(TObject* ASender, const std::string& AText)>;

class TProtocolLog : public TObject, public TConnectionIntercept {
public:
  KAVRO_CLASS_NAME(TProtocolLog)

  bool Active() const { return FActive; }
  void SetActive(bool AValue) { FActive = AValue; }
  // Time stamps in the text of data notifications (on by default).
  bool LogTime() const { return FLogTime; }
  void SetLogTime(bool AValue) { FLogTime = AValue; }

  TProtocolDataEvent OnReceived;
  TProtocolDataEvent OnSent;
  TProtocolStatusEvent OnStatus;

  void Connected(TConnection& AConnection) override;
  void Disconnected(TConnection& AConnection) override;
  void Received(TConnection& AConnection, const char* AData, size_t ASize) override;
  void Sent(TConnection& AConnection, const char* AData, size_t ASize) override;

  // "a<CR><LF>" for "a\r\n".
  static std::string Visible(const char* AData, size_t ASize);

private:
  std::string Stamp() const;
  bool FActive = false;
  bool FLogTime = true;
};

}  // namespace kavro
