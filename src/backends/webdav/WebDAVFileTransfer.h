#pragma once
// TWebDAVFileTransfer: the WebDAV backend. It maps the transfer interface
// onto WebDAV over HTTPS: every server address is
// "https://host:port/<alias>/<folder>/.../<name>" with the alias being the
// account's user name; folders are listed with PROPFIND (Depth 1), created
// with MKCOL, removed with DELETE (the server removes the whole tree), files
// go up with PUT and down with GET.
//
// The current server folder lives only in a stack of segments below the
// alias: navigation sends nothing. Connect sends nothing either; the first
// request opens the TLS connection (through the CONNECT tunnel when an HTTP
// proxy is set), which then stays open while the server keeps it alive.
//
// Cancellation: Cancel() (any thread) sets the flag and interrupts the
// socket; the running request fails, and so does the next work notification
// of a request in progress. The next operation opens a new connection.
//
// Threads: as TFileTransfer, one thread at a time.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "backends/ftp/SSLFileTransfer.h"
#include "backends/webdav/WebDAVSchema.h"
#include "protocols/http/ConnectionTransport.h"
#include "protocols/http/WebDAVClient.h"

namespace kavro {

class TWebDAVFileTransfer : public TSSLFileTransfer {
public:
  KAVRO_CLASS_NAME(TWebDAVFileTransfer)

  TWebDAVFileTransfer();
  // Disconnects, then frees the client before the handler of the base goes.
  ~TWebDAVFileTransfer() override;

  TFileTransferClass ClassType() const override;

  TWebDAVClient& WebDAVClient() { return *FWebDAVClient; }
  // First path segment of every URL: the user name, set by Connect.
  const std::string& Alias() const { return FAlias; }
  // URL of the current server folder (ends with "/").
  std::string URL() const { return GetURL(); }

  // Splits Value at "/" and makes its non-empty pieces the folder stack
  // ("/a/b/", "a/b" and "//a//b" all give a, b; "/" the top folder). The
  // empty text changes nothing.
  void SetDir(const std::string& value) override;
  // Copies host, port and user name (the alias) from the settings and hands
  // user name and password to the client. Sends nothing.
  void Connect() override;
  void Disconnect() override;
  // PROPFIND Depth 1 on the current folder into DirListing. HTTP error
  // statuses (401 included) raise ELoginCredentialError with the status
  // line; other failures pass unchanged. A failed request leaves the old
  // listing in place.
  void List() override;
  // "." does nothing, ".." leaves a folder (EListError "Stack- oder
  // Warteschlangenoperation nicht abgeschlossen" at the top), anything else
  // is entered as one segment.
  void ChangeDir(const std::string& dir) override;
  // MKCOL on the folder's URL (with trailing "/").
  void MkDir(const std::string& dir) override;
  // Any thread. Sets the flag, then shuts the socket down, so that a request
  // waiting on a silent server fails at once instead of at the next work
  // notification (which may never come: the client waits without limit).
  void Cancel() override;

  // Largest listing answer accepted (a server cannot make us hold more).
  static constexpr int64_t kMaxListingBytes = int64_t{256} << 20;

protected:
  std::string GetServer() override { return FServer; }
  uint16_t GetPort() override { return FPort; }
  // True while a kept-alive connection is open.
  bool GetConnected() override;
  // "/" at the top, else "/a/b/".
  std::string GetDir() override;

  using TSSLFileTransfer::DoInternalGet;
  using TSSLFileTransfer::DoInternalPut;
  // DELETE of the file's URL.
  void DoInternalDeleteFile(const std::string& filename) override;
  // GET into the stream; Resume is ignored (no range requests).
  void DoInternalGet(const std::string& sourceFile, TStream& dest, bool resume) override;
  // Downloads into a hidden temporary file beside DestFile through the
  // public stream Get and renames it over DestFile on success only, so a
  // failed or cancelled download never leaves a damaged or half-written
  // file. CanOverwrite is the caller's business (the window asks).
  void DoInternalGet(const std::string& sourceFile, const std::string& destFile, bool canOverwrite,
                     bool resume) override;
  // PUT of the whole stream; Append and StartPos are ignored.
  void DoInternalPut(TStream& source, const std::string& destFile, bool append, int64_t startPos) override;
  // Opens SourceFile and runs the public stream Put (DestFile empty: the
  // file-name part of SourceFile).
  void DoInternalPut(const std::string& sourceFile, const std::string& destFile, bool append,
                     int64_t startPos) override;
  // DELETE of the folder's URL (with trailing "/"); the server removes the
  // content with it.
  void DoInternalRemoveDir(const std::string& dir) override;

  // URL of Name in the current folder; Name "" gives the folder's URL.
  std::string GetResourceURL(const std::string& name) const;
  // URL of the folder Name in the current folder, ending with "/".
  std::string GetCollectionURL(const std::string& name) const;
  std::string GetURL() const { return GetResourceURL(std::string()); }
  // "/<alias>/<folder>/.../", not encoded: how the server names the current
  // folder in its answers.
  std::string GetAliasPath() const;

  // Work notifications of the client: a set cancel flag closes the
  // connection first; all are passed to the progress accounting.
  void ClientWorkBegin(TObject* sender, TWorkMode mode, int64_t max);
  void ClientWork(TObject* sender, TWorkMode mode, int64_t count);
  void ClientWorkEnd(TObject* sender, TWorkMode mode);

  std::unique_ptr<TConnectionHttpTransport> FTransport;
  std::unique_ptr<TWebDAVClient> FWebDAVClient;
  std::string FServer;
  uint16_t FPort = 0;
  std::string FAlias;
  std::vector<std::string> FSubFolders;  // bottom first
  TXMLDocument FXMLDocument;
};

// Registers TWebDAVFileTransfer as "WebDAV" in FileTransferClasses(). The
// executables call it at start (after the FTP backend); a second call does
// nothing.
void RegisterWebDAVFileTransfer();

}  // namespace kavro
