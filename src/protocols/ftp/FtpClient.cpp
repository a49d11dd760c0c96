// The control connection: writing commands, reading and checking replies,
// closing. Session set-up is in FtpLogon.cpp, data transfers in
// FtpTransfer.cpp.

#include "protocols/ftp/FtpClient.h"

#include <algorithm>

#include "net/NetExceptions.h"
#include "protocols/ftp/FtpExceptions.h"
#include "protocols/ftp/FtpFeatures.h"
#include "protocols/ftp/FtpStrings.h"
#include "protocols/ftp/FtpTexts.h"

namespace kavro {

namespace {
bool Contains(const std::vector<int>& codes, int code) {
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}
}  // namespace

TIdFTP::TIdFTP() = default;

TIdFTP::~TIdFTP() { ReleaseDataConnection(); }

void TIdFTP::SetIOHandler(TTlsConnection* value) {
  FIOHandler = value;
  if (FIOHandler) FIOHandler->SetReadTimeout(FReadTimeout);
}

void TIdFTP::SetReadTimeout(int value) {
  FReadTimeout = value;
  if (FIOHandler) FIOHandler->SetReadTimeout(value);
}

TConnection& TIdFTP::Control() {
  if (!FIOHandler) throw ENotConnected(ftptexts::kNotConnected);
  return *FIOHandler;
}

bool TIdFTP::Connected() const { return FIOHandler && FIOHandler->Connected(); }

bool TIdFTP::IsExtSupported(const std::string& cmd) const { return IsCapabilityOffered(FCapabilities, cmd); }

void TIdFTP::WriteCmd(const std::string& cmd) { Control().WriteLn(cmd); }

std::string TIdFTP::ReadReplyLine() {
  TConnection& c = Control();
  for (;;) {
    // The read time-out applies to each wait for more bytes, so a slow but
    // steady reply is never cut off.
    std::string line = c.ReadLn('\n', TConnection::kUseReadTimeout);
    if (c.ReadLnTimedOut()) throw EReadTimeout(ftptexts::kReadTimeout);
    line = ftpstr::Trim(line);
    if (!line.empty()) return line;
  }
}

void TIdFTP::ReadReply() {
  FLastCmdResult = AssembleReply([this] { return ReadReplyLine(); });
}

int TIdFTP::CheckResponse(const std::vector<int>& allowed) {
  int code = FLastCmdResult.NumericCode();
  // RFC 959 section 4.2: 421 means the server is closing the control
  // connection; whatever the command, there is nothing left to talk to.
  if (code == 421 && !Contains(allowed, 421)) {
    CloseWithoutQuit();
    throw EIdFTPServiceNotAvailable(code, FLastCmdResult.FormattedMessage());
  }
  if (allowed.empty() || Contains(allowed, code)) return code;
  throw EIdReplyRFCError(code, FLastCmdResult.FormattedMessage());
}

int TIdFTP::SendCmd(const std::string& cmd, const std::vector<int>& allowed) {
  WriteCmd(cmd);
  return GetResponse(allowed);
}

int TIdFTP::GetResponse(const std::vector<int>& allowed) {
  ReadReply();
  return CheckResponse(allowed);
}

void TIdFTP::RaiseExceptionForLastCmdResult() {
  throw EIdReplyRFCError(FLastCmdResult.NumericCode(), FLastCmdResult.FormattedMessage());
}

void TIdFTP::CloseWithoutQuit() {
  ReleaseDataConnection();
  FTLSActive = false;
  if (!FIOHandler) return;
  try {
    if (FIOHandler->Opened()) {
      FIOHandler->DoStatus(csDisconnecting);
      FIOHandler->Close();
    }
  } catch (...) {
    // Closing a connection the server already dropped may fail; it is closed.
  }
  FIOHandler->ClearInputBuffer();
}

void TIdFTP::DisconnectNotify() noexcept {
  ReleaseDataConnection();
  if (!FIOHandler) return;
  try {
    if (FIOHandler->Opened()) {
      WriteCmd("QUIT");
      // Servers answer 221 and close; one that does not answer at once is not
      // waited for.
      if (FIOHandler->WaitForData(100)) ReadReply();
    }
  } catch (...) {
  }
  CloseWithoutQuit();
}

void TIdFTP::Disconnect() { DisconnectNotify(); }

void TIdFTP::ChangeDir(const std::string& dir) { SendCmd("CWD " + dir, {200, 250, 257}); }

std::string TIdFTP::RetrieveCurrentDir() {
  SendCmd("PWD", {257});
  const std::string text = FLastCmdResult.Text.empty() ? std::string() : FLastCmdResult.Text.front();
  // RFC 959 appendix II: 257 "<path>" ...; a quote inside the path is doubled,
  // which this simple reading cuts at.
  size_t open = text.find('"');
  if (open == std::string::npos) return {};
  std::string rest = text.substr(open + 1);
  return rest.substr(0, rest.find('"'));
}

void TIdFTP::MakeDir(const std::string& dir) { SendCmd("MKD " + dir, {257}); }

void TIdFTP::RemoveDir(const std::string& dir) { SendCmd("RMD " + dir, {250}); }

void TIdFTP::Delete(const std::string& fileName) { SendCmd("DELE " + fileName, {200, 250, 257}); }

void TIdFTP::SetTransferType(TIdFTPTransferType value) {
  if (value == FTransferType || FDataChannel) return;
  FTransferType = value;
  if (Connected()) SendTransferType();
}

void TIdFTP::SendTransferType() { SendCmd(FTransferType == ftBinary ? "TYPE I" : "TYPE A", {200}); }

}  // namespace kavro
