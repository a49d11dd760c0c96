#include "backends/ftp/FTPFileTransfer.h"

#include "backends/ftp/FTPTexts.h"
#include "core/FileTransferClassDictionary.h"
#include "core/LoginCredentialError.h"
#include "protocols/ftp/FtpExceptions.h"
#include "protocols/ftp/FtpStrings.h"
#include "settings/FileTransferSettings.h"
#include "settings/ProxySettings.h"

namespace kavro {

TFTPFileTransfer::TFTPFileTransfer() : FFTPClient(std::make_unique<TIdFTP>()) {
  TIdFTP& ftp = *FFTPClient;
  ftp.SetIOHandler(&OpenSSL());
  ftp.Host.clear();
  ftp.Username.clear();
  ftp.Password.clear();
  ftp.Port = 21;
  ftp.AUTHCmd = tAuto;
  ftp.IPVersion = ipV4;
  ftp.Passive = true;
  ftp.SetTransferType(ftBinary);
  ftp.NATKeepAlive = {true, 30000, 30000};
  ftp.PassiveUseControlHost = true;
  ftp.UseExtensionDataPort = true;
  ftp.TryNATFastTrack = true;
  // Clear-text logins only with the user's explicit consent (NonSecure),
  // decided at connect time.
  ftp.UseTLS = utUseRequireTLS;
  ftp.DataPortProtection = ftpdpsPrivate;
  ftp.OnWorkBegin = [this](TObject* s, TWorkMode m, int64_t max) { ClientWorkBegin(s, m, max); };
  ftp.OnWork = [this](TObject* s, TWorkMode m, int64_t n) { ClientWork(s, m, n); };
  ftp.OnWorkEnd = [this](TObject* s, TWorkMode m) { ClientWorkEnd(s, m); };
  OpenSSL().SetPort(ftp.Port);
  OpenSSL().SetPassThrough(false);
}

TFTPFileTransfer::~TFTPFileTransfer() {
  DisconnectOnDestroy();
  FFTPClient.reset();
}

TFileTransferClass TFTPFileTransfer::ClassType() const { return TFileTransferClass::Of<TFTPFileTransfer>(); }

void TFTPFileTransfer::Connect() {
  TIdFTP& ftp = *FFTPClient;
  if (TFileTransferSettings* settings = Settings()) {
    ftp.Host = settings->Server();
    ftp.Port = settings->Port();
    ftp.Username = settings->User();
    ftp.Password = settings->Password();
    ftp.UseTLS = settings->NonSecure() ? utUseExplicitTLS : utUseRequireTLS;
  }
  try {
    ftp.Connect();
  } catch (const EIdFTPServiceNotAvailable&) {
    // "Too many connections", "service not available": not a matter of the
    // access data, so not reported as such.
    throw;
  } catch (const EIdReplyRFCError& e) {
    throw ELoginCredentialError(e.Message());
  }
  List();
}

void TFTPFileTransfer::Disconnect() { FFTPClient->Disconnect(); }

void TFTPFileTransfer::List() {
  FFTPClient->List();
  TFileListItems& items = FFTPClient->DirectoryListing();
  for (int i = items.Count() - 1; i >= 0; --i) {
    if (IsDotEntry(items[i].FileName())) items.Delete(i);
  }
}

void TFTPFileTransfer::ChangeDir(const std::string& dir) {
  if (dir.empty()) return;
  FFTPClient->ChangeDir(dir);
  FCurrentDir = FFTPClient->RetrieveCurrentDir();
  List();
}

void TFTPFileTransfer::MkDir(const std::string& dir) {
  if (!IsValidFileName(dir)) throw EFTPFileTransferException(ftpstr::Format(ftpbackendtexts::kInvalidDirName, dir));
  FFTPClient->MakeDir(dir);
}

void TFTPFileTransfer::SetProxy(TProxySettings* value) {
  TSSLFileTransfer::SetProxy(value);
  if (!value) return;
  if (auto http = value->HttpProxy(); http && http->Enabled()) {
    // Through a CONNECT tunnel the proxy resolves the host of the passive
    // reply; the control connection's peer is the proxy itself.
    FFTPClient->PassiveUseControlHost = false;
  }
  std::shared_ptr<TProxy> ftpProxy;
  try {
    ftpProxy = value->FTPProxy();
  } catch (const Exception&) {
    // A per-protocol system list without an FTP entry: no FTP proxy.
  }
  if (ftpProxy && ftpProxy->Enabled()) {
    FFTPClient->ProxySettings = {fpcmUserSite, ftpProxy->Server(), ftpProxy->Port(), ftpProxy->Username(),
                                 ftpProxy->Password()};
  }
}

void TFTPFileTransfer::DoInternalDeleteFile(const std::string& filename) { FFTPClient->Delete(filename); }

void TFTPFileTransfer::DoInternalGet(const std::string& sourceFile, const std::string& destFile, bool canOverwrite,
                                     bool resume) {
  FFTPClient->Get(sourceFile, destFile, canOverwrite, resume);
}

void TFTPFileTransfer::DoInternalGet(const std::string& sourceFile, TStream& dest, bool resume) {
  FFTPClient->Get(sourceFile, dest, resume);
}

void TFTPFileTransfer::DoInternalPut(const std::string& sourceFile, const std::string& destFile, bool append,
                                     int64_t startPos) {
  FFTPClient->Put(sourceFile, destFile, append, startPos);
}

void TFTPFileTransfer::DoInternalPut(TStream& source, const std::string& destFile, bool append, int64_t startPos) {
  FFTPClient->Put(source, destFile, append, startPos);
}

void TFTPFileTransfer::DoInternalRemoveDir(const std::string& dir) {
  // The folder is emptied through a second connection standing in it, so
  // this connection's folder and listing stay as they are; every level below
  // opens one more.
  auto inner = std::make_unique<TFTPFileTransfer>();
  inner->SetSettings(Settings());
  inner->SetProxy(Proxy());
  inner->Connect();
  inner->SetDir(Dir());
  inner->ChangeDir(dir);
  TFileListItems& items = inner->DirListing();
  for (int i = 0; i < items.Count(); ++i) {
    const TFileListItem& item = items[i];
    std::string name = item.FileName();
    if (item.ItemType == ditFile) {
      inner->DoInternalDeleteFile(name);
    } else {
      inner->DoInternalRemoveDir(name);
    }
  }
  inner->ChangeDir("..");
  FFTPClient->RemoveDir(dir);
}

int64_t TFTPFileTransfer::GetFileSize(const std::string& filename) {
  // Asked from the work-begin of a download, the data connection is busy: a
  // listing now would start a second transfer under the running one. An
  // empty listing then stays empty and the size unknown.
  if (FFTPClient->DirectoryListing().Count() == 0 && !FFTPClient->TransferRunning()) List();
  for (const TFileListItem& item : FFTPClient->DirectoryListing()) {
    if (item.ItemType == ditFile && item.FileName() == filename) return item.Size;
  }
  return 0;
}

void TFTPFileTransfer::ClientWorkBegin(TObject*, TWorkMode mode, int64_t max) {
  // The client reads until the server closes and never learns the size; the
  // listing knows it.
  if (max <= 0 && mode == wmRead) {
    std::string file = CurrentFile();
    if (!file.empty()) max = GetFileSize(file);
  }
  DoWorkBegin(this, mode, max);
}

void TFTPFileTransfer::ClientWork(TObject*, TWorkMode mode, int64_t count) {
  if (Canceled() && !FAborted) {
    FAborted = true;
    FFTPClient->Abort();
  }
  DoWork(this, mode, count);
}

void TFTPFileTransfer::ClientWorkEnd(TObject*, TWorkMode mode) { DoWorkEnd(this, mode); }

void RegisterFTPFileTransfer() {
  TFileTransferClassDictionary& classes = FileTransferClasses();
  if (!classes.ContainsKey("FTP")) classes.Add("FTP", TFileTransferClass::Of<TFTPFileTransfer>());
}

}  // namespace kavro
