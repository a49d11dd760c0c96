#pragma once
// TFTPFileTransfer: the FTP backend. A thin adapter from the transfer
// interface onto the FTP client: it configures one TIdFTP once (explicit TLS,
// passive mode, protected data connections resuming the control session),
// copies the connection settings in at connect time, turns refused logins
// into ELoginCredentialError, supplies file sizes for download progress,
// turns a cancel request into one ABOR and removes folder trees on extra
// connections.
//
// Registered as "FTP" by RegisterFTPFileTransfer(), which every executable
// calls at start (a static initialiser in a static library would be dropped
// by the linker).
//
// Threads: as TFileTransfer — one thread runs the operations; Cancel() may
// come from any thread and is acted upon by the next progress notification
// on the transferring thread.

#include <memory>
#include <string>

#include "backends/ftp/SSLFileTransfer.h"
#include "protocols/ftp/FtpClient.h"

namespace kavro {

// Local preconditions of the FTP backend (an invalid folder name).
KAVRO_EXCEPTION(EFTPFileTransferException, Exception);

class TFTPFileTransfer : public TSSLFileTransfer {
public:
  KAVRO_CLASS_NAME(TFTPFileTransfer)

  TFTPFileTransfer();
  // Disconnects (QUIT) while the client still exists, then frees it.
  ~TFTPFileTransfer() override;

  TFileTransferClass ClassType() const override;

  // Copies Server, Port, User and Password into the client and connects:
  // greeting, HOST, AUTH TLS, login, FEAT, TYPE I, SYST; then lists the
  // login folder. Refusals of the login (USER, PASS, account, proxy login)
  // and other unexpected replies raise ELoginCredentialError with the
  // server's text; a 421 stays EIdFTPServiceNotAvailable; network and TLS
  // failures pass unchanged. Without the settings' NonSecure the connect
  // fails when the server offers no TLS, before any credentials are sent.
  void Connect() override;
  void Disconnect() override;
  void List() override;
  // CWD Dir, PWD, List; nothing for "".
  void ChangeDir(const std::string& dir) override;
  void SetDir(const std::string& value) override { ChangeDir(value); }
  // MKD Dir; raises EFTPFileTransferException "%s ist kein gültiger
  // Verzeichnisname!" for a name IsValidFileName rejects, before sending.
  void MkDir(const std::string& dir) override;
  // Also switches PassiveUseControlHost off when an HTTP proxy is configured
  // (the proxy resolves the passive reply's host) and sets up a user-at-site
  // FTP proxy login from the FTP entry. Nothing is undone by a later call.
  void SetProxy(TProxySettings* value) override;

  TIdFTP& FTPClient() { return *FFTPClient; }

protected:
  std::string GetServer() override { return FFTPClient->Host; }
  uint16_t GetPort() override { return FFTPClient->Port; }
  bool GetConnected() override { return FFTPClient->Connected(); }
  std::string GetDir() override { return FCurrentDir; }
  // The client's parsed listing itself, not a copy.
  TFileListItems& GetDirListing() override { return FFTPClient->DirectoryListing(); }

  using TFileTransfer::DoInternalGet;
  using TFileTransfer::DoInternalPut;
  void DoInternalDeleteFile(const std::string& filename) override;
  void DoInternalGet(const std::string& sourceFile, const std::string& destFile, bool canOverwrite,
                     bool resume) override;
  void DoInternalGet(const std::string& sourceFile, TStream& dest, bool resume) override;
  void DoInternalPut(const std::string& sourceFile, const std::string& destFile, bool append,
                     int64_t startPos) override;
  void DoInternalPut(TStream& source, const std::string& destFile, bool append, int64_t startPos) override;
  // Removes Dir with its content: a second connection lists it, deletes its
  // files and removes its sub-folders the same way (one more connection per
  // level), steps out, and this connection sends RMD.
  void DoInternalRemoveDir(const std::string& dir) override;

  // Size of a file of the current listing (exact name, ditFile), 0 when not
  // listed; lists first when the listing is empty and no transfer is running.
  virtual int64_t GetFileSize(const std::string& filename);

private:
  void ClientWorkBegin(TObject* sender, TWorkMode mode, int64_t max);
  void ClientWork(TObject* sender, TWorkMode mode, int64_t count);
  void ClientWorkEnd(TObject* sender, TWorkMode mode);

  std::unique_ptr<TIdFTP> FFTPClient;
  std::string FCurrentDir;
  bool FAborted = false;  // an ABOR went out for a cancel request; never cleared
};

// Adds "FTP" to the protocol registry. Call once at program start, before the
// WebDAV backend registers; a second call is ignored.
void RegisterFTPFileTransfer();

}  // namespace kavro
