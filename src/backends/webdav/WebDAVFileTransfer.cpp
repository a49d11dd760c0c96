/*
 * Runs the transfer interface over WebDAV, sending each operation as one HTTP request on the TLS
 * handler of the base class. Connect only stores the server, port and credentials, so the first
 * request reaches the network. The current folder is a list of path segments. Resource and folder
 * URLs are built from the user name as the first segment, those folder segments and the name. A
 * listing is a depth-1 PROPFIND parsed from a bounded memory buffer. A file download goes to a
 * hidden temporary file that is renamed over the target only when it is complete. A cancel
 * interrupts the handler and disconnects the client on the next progress notification.
 */
#include "backends/webdav/WebDAVFileTransfer.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

#include "backends/webdav/WebDAVListing.h"
#include "backends/webdav/WebDAVPath.h"
#include "backends/webdav/WebDAVTexts.h"
#include "core/FileTransferClassDictionary.h"
#include "core/LoginCredentialError.h"
#include "core/TransferPaths.h"
#include "platform/FileSystem.h"
#include "settings/FileTransferSettings.h"

namespace kavro {
namespace {

// Collects a listing answer in memory up to a limit.
class TBoundedMemoryStream : public TMemoryStream {
public:
  // The limit is in bytes and covers the whole answer.
  explicit TBoundedMemoryStream(int64_t limit) : FLimit(limit) {}
  void Write(const void* buffer, size_t count) override {
    // The check comes before the write, so the buffer never grows past the limit. With limit 1000,
    // size 990 and a 20-byte chunk, it throws and none of the chunk is stored.
    if (Size() + static_cast<int64_t>(count) > FLimit) {
      char message[256];
      std::snprintf(message, sizeof message, webdav_texts::kListingTooLarge, static_cast<long long>(FLimit));
      throw EInOutError(message);
    }
    TMemoryStream::Write(buffer, count);
  }

private:
  int64_t FLimit;
};

// A hidden name in the target's folder, unique within this process and
// distinct between processes.
std::string TemporaryNameBeside(const std::string& destFile) {
  // Atomic, so parallel downloads in one process still get different numbers.
  static std::atomic<unsigned> counter{0};
  const std::string dir = ExtractFileDir(destFile);
  // For example, destFile "/tmp/a.txt", process 4242 and counter 3 give
  // "/tmp/.a.txt.kavro-4242-3.part".
  const std::string name = "." + ExtractFileName(destFile) + ".kavro-" + std::to_string(::getpid()) + "-" +
                           std::to_string(++counter) + ".part";
  // Without a folder part the name stays relative, beside a relative target.
  return dir.empty() ? name : JoinPath(dir, name);
}

}  // namespace

TWebDAVFileTransfer::TWebDAVFileTransfer()
    : FTransport(std::make_unique<TConnectionHttpTransport>(OpenSSL())),
      FWebDAVClient(std::make_unique<TWebDAVClient>(*FTransport)) {
  TWebDAVClient& client = *FWebDAVClient;
  client.Request().BasicAuthentication = true;
  client.AllowCookies = true;
  client.HandleRedirects = true;
  client.Request().AcceptCharset = "utf-8";
  client.Request().CacheControl = "no-cache";
  client.Request().Connection = "Keep-Alive";  // cleared for every HTTPS request
  client.Request().ContentEncoding = "utf-8";
  client.Request().UserAgent = "Kavro Transfer";
  client.OnWorkBegin = [this](TObject* s, TWorkMode m, int64_t max) { ClientWorkBegin(s, m, max); };
  client.OnWork = [this](TObject* s, TWorkMode m, int64_t n) { ClientWork(s, m, n); };
  client.OnWorkEnd = [this](TObject* s, TWorkMode m) { ClientWorkEnd(s, m); };
}

TWebDAVFileTransfer::~TWebDAVFileTransfer() {
  DisconnectOnDestroy();
  // The client was built on a reference to *FTransport, so it is freed first.
  FWebDAVClient.reset();
  FTransport.reset();
}

TFileTransferClass TWebDAVFileTransfer::ClassType() const { return TFileTransferClass::Of<TWebDAVFileTransfer>(); }

void RegisterWebDAVFileTransfer() {
  if (!FileTransferClasses().ContainsKey("WebDAV"))
    FileTransferClasses().Add("WebDAV", TFileTransferClass::Of<TWebDAVFileTransfer>());
}

// ---------------------------------------------------------------- connection

void TWebDAVFileTransfer::Connect() {
  // No request is sent here. Refused credentials show up only at the first List, which turns HTTP
  // errors into ELoginCredentialError.
  TFileTransferSettings* settings = Settings();
  if (!settings) throw EArgumentException(webdav_texts::kNoSettings);
  FServer = settings->Server();
  FPort = settings->Port();
  // The user name becomes the first segment of every URL, in front of the folder segments.
  FAlias = settings->User();
  FWebDAVClient->Request().Username = settings->User();
  FWebDAVClient->Request().Password = settings->Password();
}

void TWebDAVFileTransfer::Disconnect() {
  if (Connected()) FWebDAVClient->Disconnect();
}

bool TWebDAVFileTransfer::GetConnected() { return FWebDAVClient->Connected(); }

// ---------------------------------------------------------------- folders

std::string TWebDAVFileTransfer::GetDir() { return webdav::BuildPath(FSubFolders); }

// Splits on '/' and drops empty pieces. "/a//b/" gives {"a","b"}, "/" gives no segments, and ""
// leaves the folder unchanged.
void TWebDAVFileTransfer::SetDir(const std::string& value) {
  if (value.empty()) return;
  FSubFolders.clear();
  size_t start = 0;
  // The "<=" lets a piece after the last slash be read. In "a/b", the start at 2 reads "b".
  while (start <= value.size()) {
    const size_t slash = value.find('/', start);
    const std::string piece = value.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (!piece.empty()) FSubFolders.push_back(piece);
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
}

// Only the segment list changes. Nothing checks that the folder exists, and a name containing '/'
// is pushed as one segment.
void TWebDAVFileTransfer::ChangeDir(const std::string& dir) {
  if (dir == ".") return;
  if (dir == "..") {
    // ".." with no segments left throws instead of leaving the user-name segment.
    if (FSubFolders.empty()) throw EListError(webdav_texts::kStackEmpty);
    FSubFolders.pop_back();
    return;
  }
  FSubFolders.push_back(dir);
}

std::string TWebDAVFileTransfer::GetAliasPath() const {
  std::vector<std::string> segments{FAlias};
  segments.insert(segments.end(), FSubFolders.begin(), FSubFolders.end());
  return webdav::BuildPath(segments);
}

std::string TWebDAVFileTransfer::GetResourceURL(const std::string& name) const {
  const std::string path = webdav::EncodePath(GetAliasPath() + name);
  // An IPv6 literal needs its brackets in a URL (RFC 3986 3.2.2).
  const std::string host = FServer.find(':') != std::string::npos ? "[" + FServer + "]" : FServer;
  return "https://" + host + ":" + std::to_string(FPort) + path;
}

std::string TWebDAVFileTransfer::GetCollectionURL(const std::string& name) const {
  // nginx answers 409 to MKCOL and DELETE of a folder URL without the slash.
  std::string url = GetResourceURL(name);
  if (url.back() != '/') url += '/';
  return url;
}

// ---------------------------------------------------------------- listing

void TWebDAVFileTransfer::List() {
  // An answer over kMaxListingBytes throws EInOutError from Write, which passes through here
  // unchanged.
  TBoundedMemoryStream answer(kMaxListingBytes);
  try {
    // Depth "1" asks for the folder and its direct children, not the whole tree.
    FWebDAVClient->DAVPropFind(GetURL(), nullptr, &answer, "1", 1, 1);
  } catch (const EHTTPProtocolError& e) {
    // The server refused the folder (401 wrong credentials, 403 no access):
    // the window shows its wrong-credentials message for this class.
    throw ELoginCredentialError(e.Message());
  }
  FXMLDocument.LoadFromBytes(answer.DataString());
  // FDocument-free parsing is not used: the parsed answer stays in FXMLDocument, and the entries
  // replace the object's listing.
  ReadDirListing(FXMLDocument, GetAliasPath(), DirListing());
}

// ---------------------------------------------------------------- operations

void TWebDAVFileTransfer::MkDir(const std::string& dir) { FWebDAVClient->DAVMakeCollection(GetCollectionURL(dir)); }

void TWebDAVFileTransfer::DoInternalDeleteFile(const std::string& filename) {
  FWebDAVClient->DAVDelete(GetResourceURL(filename), std::string());
}

void TWebDAVFileTransfer::DoInternalRemoveDir(const std::string& dir) {
  // A single DELETE on the folder URL removes the folder with its content, with no walk over its
  // entries.
  FWebDAVClient->DAVDelete(GetCollectionURL(dir), std::string());
}

void TWebDAVFileTransfer::DoInternalGet(const std::string& sourceFile, TStream& dest, bool resume) {
  (void)resume;
  // The resume flag is ignored, so the whole file is fetched every time.
  FWebDAVClient->Get(GetResourceURL(sourceFile), dest);
}

void TWebDAVFileTransfer::DoInternalGet(const std::string& sourceFile, const std::string& destFile,
                                        bool canOverwrite, bool resume) {
  (void)canOverwrite;
  // The target path is checked before any temporary file is created.
  CheckPathChars(destFile);
  const std::string temp = TemporaryNameBeside(destFile);
  try {
    {
      // The inner scope closes the stream before the rename, so all written data is flushed and
      // the file is no longer open.
      TFileStream stream(temp, TFileStream::Mode::Create);
      Get(sourceFile, stream, resume);
    }
    // The old target is replaced only after a complete download. On failure errno gives the reason
    // for the message.
    if (!RenameFile(temp, destFile)) {
      const std::string reason = SysErrorMessage(errno);
      char message[1024];
      std::snprintf(message, sizeof message, webdav_texts::kCannotReplaceFile, destFile.c_str(), reason.c_str());
      throw EInOutError(message);
    }
  } catch (...) {
    // Any failure, a cancel included, deletes the partial temporary file and leaves the old target
    // as it was.
    kavro::DeleteFile(temp);
    throw;
  }
}

void TWebDAVFileTransfer::DoInternalPut(TStream& source, const std::string& destFile, bool append,
                                        int64_t startPos) {
  (void)append, (void)startPos;
  FWebDAVClient->Put(GetResourceURL(destFile), source);
}

void TWebDAVFileTransfer::DoInternalPut(const std::string& sourceFile, const std::string& destFile, bool append,
                                        int64_t startPos) {
  // An empty destFile uploads under the source's own file name.
  const std::string target = destFile.empty() ? FileNamePart(sourceFile) : destFile;
  TFileStream stream(sourceFile, TFileStream::Mode::OpenRead);
  Put(stream, target, append, startPos);
}

// ---------------------------------------------------------------- progress

void TWebDAVFileTransfer::Cancel() {
  TSSLFileTransfer::Cancel();
  // Besides the flag set by the base, the handler's connection is interrupted, so a request in
  // progress is broken off from the cancelling thread as well.
  OpenSSL().Interrupt();
}

void TWebDAVFileTransfer::ClientWorkBegin(TObject* sender, TWorkMode mode, int64_t max) {
  DoWorkBegin(sender, mode, max);
}

void TWebDAVFileTransfer::ClientWork(TObject* sender, TWorkMode mode, int64_t count) {
  // After a cancel, every progress notification disconnects the client again, because no flag
  // limits it to once as in the FTP backend. Progress is still passed on.
  if (Canceled()) FWebDAVClient->Disconnect();
  DoWork(sender, mode, count);
}

void TWebDAVFileTransfer::ClientWorkEnd(TObject* sender, TWorkMode mode) { DoWorkEnd(sender, mode); }

}  // namespace kavro
