#pragma once
// TIdFTP: the FTP client (RFC 959 with explicit TLS of RFC 4217, FEAT of
// RFC 2389, EPSV of RFC 2428, MLSD/REST/SIZE of RFC 3659, HOST of RFC 7151).
// It speaks over one control connection and, for one transfer at a time, one
// passive data connection.
//
// The control connection is the TLS connection handler handed over with
// SetIOHandler (not owned; the FTP backend owns it): the client switches it to
// pass-through before connecting and to TLS after AUTH. Data connections are
// clones of it whose handshakes resume the control connection's TLS session.
//
// Threads: a client and its connections are used by one thread at a time.
// Abort() is called on that thread too, from within a work notification.
//
// Errors: unexpected replies raise EIdReplyRFCError with the server's text; an
// unexpected 421 raises EIdFTPServiceNotAvailable after closing the control
// connection; the transport and TLS layers raise their own errors
// (net/NetExceptions.h, platform/Socket.h).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/FileListItem.h"
#include "core/TransferEvents.h"
#include "net/TlsConnection.h"
#include "platform/Object.h"
#include "platform/Stream.h"
#include "protocols/ftp/FtpReply.h"
#include "protocols/ftp/listing/FtpDirectoryListing.h"

namespace kavro {

enum TIdUseTLS {
  utNoTLSSupport,     // never AUTH
  utUseExplicitTLS,   // AUTH after the greeting; continue in clear when every variant is refused
  utUseRequireTLS     // AUTH after the greeting; refuse to log in in clear
};

enum TAuthCmd { tAuto, tAuthTLS, tAuthSSL, tAuthTLSC, tAuthTLSP };

enum TIdFTPTransferType { ftASCII, ftBinary };

enum TIdFTPDataPortSecurity { ftpdpsClear, ftpdpsPrivate };

enum TIdFtpProxyType { fpcmNone, fpcmUserSite, fpcmTransparent };

struct TIdFtpProxySettings {
  TIdFtpProxyType ProxyType = fpcmNone;
  std::string Host;
  uint16_t Port = 0;
  std::string UserName;
  std::string Password;
};

struct TIdFTPKeepAlive {
  bool UseKeepAlive = false;
  int IdleTimeMS = 0;
  int IntervalMS = 0;
};

class TIdFTP : public TObject {
public:
  KAVRO_CLASS_NAME(TIdFTP)

  static constexpr int kDefaultReadTimeout = 60000;
  // The CLNT identification (RFC 5797 leaves the text to the client).
  static constexpr const char* kClientInfo = "Kavro FTP Client 1.0.0.0";

  TIdFTP();
  ~TIdFTP() override;
  TIdFTP(const TIdFTP&) = delete;
  TIdFTP& operator=(const TIdFTP&) = delete;

  // --- Options --------------------------------------------------------------
  TTlsConnection* IOHandler() const { return FIOHandler; }
  // Not owned. The client copies its read time-out into it now and at every
  // connect.
  void SetIOHandler(TTlsConnection* AValue);
  std::string Host;
  uint16_t Port = 21;
  std::string Username;
  std::string Password;
  std::string Account;
  TIdUseTLS UseTLS = utNoTLSSupport;
  TAuthCmd AUTHCmd = tAuto;
  bool UseHOST = true;
  std::string ServerHOST;
  bool AutoLogin = true;
  bool AutoIssueFEAT = true;
  bool TryNATFastTrack = false;
  bool UseExtensionDataPort = false;
  bool UseMLIS = true;
  bool Passive = true;
  bool PassiveUseControlHost = false;
  TIdFTPDataPortSecurity DataPortProtection = ftpdpsClear;
  TIdFtpProxySettings ProxySettings;
  TIdFTPKeepAlive NATKeepAlive;
  int TransferTimeout = 0;  // data connections: 0 = no read time-out
  TIPVersion IPVersion = ipV4;
  std::string ClientInfo = kClientInfo;
  int ReadTimeout() const { return FReadTimeout; }
  void SetReadTimeout(int AValue);
  TIdFTPTransferType TransferType() const { return FTransferType; }
  // Sends TYPE when connected, the type changes and no data connection exists.
  void SetTransferType(TIdFTPTransferType AValue);

  // --- Events (sender: this client) -----------------------------------------
  TWorkBeginEvent OnWorkBegin;
  TWorkEvent OnWork;
  TWorkEndEvent OnWorkEnd;

  // --- Session --------------------------------------------------------------
  // Greeting, HOST, AUTH and TLS, login, FEAT, TYPE, EPSV ALL, SYST, SITE ZONE.
  // Any failure closes the connection (with QUIT once the greeting was read).
  void Connect();
  // With notification: QUIT, one reply when it arrives within 100 ms, close.
  // Never throws.
  void Disconnect();
  bool Connected() const;
  void ChangeDir(const std::string& ADir);           // CWD; 200, 250, 257
  std::string RetrieveCurrentDir();                  // PWD; 257
  void MakeDir(const std::string& ADir);             // MKD; 257
  void RemoveDir(const std::string& ADir);           // RMD; 250
  void Delete(const std::string& AFileName);         // DELE; 200, 250, 257

  // --- Control connection ---------------------------------------------------
  // Writes ACmd and reads the reply; checks it against AAllowed (empty: any).
  int SendCmd(const std::string& ACmd, const std::vector<int>& AAllowed = {});
  int GetResponse(const std::vector<int>& AAllowed = {});
  // Writes a command line without reading a reply.
  void WriteCmd(const std::string& ACmd);
  [[noreturn]] void RaiseExceptionForLastCmdResult();
  const TIdReplyFTP& LastCmdResult() const { return FLastCmdResult; }
  const TIdReplyFTP& Greeting() const { return FGreeting; }
  const TIdReplyFTP& LoginMsg() const { return FLoginMsg; }
  const std::string& ServerDesc() const { return FServerDesc; }
  const std::string& SystemDesc() const { return FSystemDesc; }
  const std::vector<std::string>& Capabilities() const { return FCapabilities; }
  bool IsExtSupported(const std::string& ACmd) const;
  bool TLSActive() const { return FTLSActive; }
  bool UsingUTF8() const { return FUTF8; }
  bool UsingExtDataPort() const { return FUsingExtDataPort; }
  bool UsingNATFastTrack() const { return FUsingNATFastTrack; }
  bool CanUseMLS() const { return FCanUseMLS; }
  bool TZInfoAvailable() const { return FTZInfoAvailable; }
  int TimeZoneOffsetMinutes() const { return FTimeZoneOffset; }

  // --- Transfers ------------------------------------------------------------
  void List();
  // The raw lines of the last listing; MLSD lines hold their bytes as 8-bit
  // text (one character per byte), LIST lines are decoded with the control
  // connection's encoding.
  const std::vector<std::string>& ListResult() const { return FListing.RawListing(); }
  bool ListUsedMLSD() const { return FListing.FromMlsd(); }
  // Parsed on first access after each List(); always the same collection,
  // owned by the client.
  TFileListItems& DirectoryListing() { return FListing.DirectoryListing(); }
  const std::string& ListingFormat() { return FListing.ListingFormat(); }
  void Get(const std::string& ASourceFile, TStream& ADest, bool AResume = false);
  void Get(const std::string& ASourceFile, const std::string& ADestFile, bool ACanOverwrite = false,
           bool AResume = false);
  void Put(TStream& ASource, const std::string& ADestFile, bool AAppend = false, int64_t AStartPos = -1);
  void Put(const std::string& ASourceFile, const std::string& ADestFile = std::string(), bool AAppend = false,
           int64_t AStartPos = -1);
  // Whether a transfer holds the data connection (from the passive
  // negotiation to the final replies). Its work notifications come while it
  // does; no other transfer may start from them.
  bool TransferRunning() const { return FDataChannel != nullptr; }
  // From a work notification of the running transfer: ABOR and close the
  // data connection; the transfer then reads the abort replies.
  void Abort();
  // REST 1 / REST 0 once per client: whether the server restarts transfers.
  bool ResumeSupported();

private:
  // Control connection.
  TConnection& Control();
  std::string ReadReplyLine();
  void ReadReply();
  int CheckResponse(const std::vector<int>& AAllowed);
  void CloseWithoutQuit();
  void DisconnectNotify() noexcept;
  // Session (FtpLogon.cpp).
  void ConnectOnce(bool AUseHost);
  void NegotiateTLS();
  void Login();
  void LoginDirect();
  void LoginUserSite();
  void SendPassword(const std::string& APassword, const std::vector<int>& AAllowed);
  void AccountStep();
  void IssueFEAT();
  void SendTransferType();
  // Transfers (FtpTransfer.cpp).
  struct TDataTarget {
    std::string Host;
    uint16_t Port = 0;
  };
  TDataTarget NegotiatePassive(const std::string& ACommand);
  void SendProtection();
  void OpenDataConnection(const TDataTarget& ATarget);
  void StartDataTls();
  void ReleaseDataConnection() noexcept;
  void FinalReplies();
  void CleanUpFailedTransfer(bool AStarted) noexcept;
  void InternalGet(const std::string& ACommand, TStream& ADest, bool AResume);
  void InternalPut(const std::string& ACommand, TStream& ASource, bool AFromBeginning, int64_t ARestPos);
  void DataWorkBegin(TObject* ASender, TWorkMode AMode, int64_t AMax);
  void DataWork(TObject* ASender, TWorkMode AMode, int64_t ACount);
  void DataWorkEnd(TObject* ASender, TWorkMode AMode);

  TTlsConnection* FIOHandler = nullptr;
  int FReadTimeout = kDefaultReadTimeout;
  TIdFTPTransferType FTransferType = ftBinary;
  TIdReplyFTP FLastCmdResult;
  TIdReplyFTP FGreeting;
  TIdReplyFTP FLoginMsg;
  std::string FServerDesc;
  std::string FSystemDesc;
  std::vector<std::string> FCapabilities;
  bool FTLSActive = false;
  bool FUTF8 = false;
  bool FUsingExtDataPort = false;
  bool FUsingNATFastTrack = false;
  bool FCanUseMLS = false;
  bool FDataProtectionSent = false;
  bool FTZInfoAvailable = false;
  int FTimeZoneOffset = 0;
  bool FHostClosed = false;  // the server hung up after HOST
  bool FResumeTested = false;
  bool FCanResume = false;
  bool FAborted = false;
  std::unique_ptr<TConnection> FDataChannel;
  int FWorkLevel[2] = {0, 0};
  TFtpDirectoryListing FListing;
};

}  // namespace kavro
