/*
 * Simulates a remote file server for transfer tests. Each TMemoryFileTransfer keeps its own
 * current folder as a list of real names and resolves it against the shared TMemoryServer tree on
 * every call. Each operation is written to the server transcript before it acts, so a FailOn match
 * throws only after its line is logged and OnOperation has run. Gets and puts pass their bytes
 * through Stream, which raises the base class's work events chunk by chunk and checks for
 * cancellation between chunks. Connect and Disconnect keep a running count of open connections and
 * its peak.
 */
#pragma once
// An in-memory backend for tests of the base transfer and of its users (the
// worker): a folder tree held by a TMemoryServer that every transfer object
// made through ClassType() shares, with a transcript of the operations each
// object ran. Folder names are found without regard to ASCII case, as on the
// provider's servers; ChangeDir does not list (as the WebDAV backend), so
// code that relies on a fresh listing must ask for one.
//
// Header-only: other test folders include "core/MemoryFileTransfer.h".
// Single-threaded apart from what TFileTransfer itself allows.

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/FileTransfer.h"
#include "core/TransferPaths.h"
#include "platform/Exception.h"
#include "platform/FileSystem.h"
#include "platform/Stream.h"

namespace kavro::test {

KAVRO_EXCEPTION(EMemoryServerError, Exception);

struct TMemoryNode {
  std::string Name;
  TIdDirItemType Kind = ditDirectory;
  std::string Content;
  std::vector<std::unique_ptr<TMemoryNode>> Children;  // listing order

  // Returns the first child in listing order whose name matches ignoring ASCII case, so "DOCS"
  // finds "docs"; returns nullptr when none matches.
  TMemoryNode* Find(const std::string& name) const {
    for (const auto& child : Children)
      if (SameTextAscii(child->Name, name)) return child.get();
    return nullptr;
  }
  // Appends without checking for an existing name; callers that must not duplicate an entry check
  // with Find first.
  TMemoryNode& Add(const std::string& name, TIdDirItemType kind, std::string content = std::string()) {
    Children.push_back(std::make_unique<TMemoryNode>());
    TMemoryNode& node = *Children.back();
    node.Name = name;
    node.Kind = kind;
    node.Content = std::move(content);
    return node;
  }
  // Compares by pointer, not by name, and erases only that child, which destroys its whole
  // subtree; an unknown pointer changes nothing.
  void Remove(const TMemoryNode* node) {
    for (auto it = Children.begin(); it != Children.end(); ++it)
      if (it->get() == node) {
        Children.erase(it);
        return;
      }
  }
};

// What a transfer object carried when it connected.
struct TConnectRecord {
  int Id = 0;
  TFileTransferSettings* Settings = nullptr;
  TProxySettings* Proxy = nullptr;
  TLogger* Logger = nullptr;
  // True when any of the four work or transfer-end handlers was set at the moment Connect ran.
  bool HasReceivers = false;
};

class TMemoryServer {
public:
  TMemoryNode Root;
  // "<object id>: <operation> [argument]", in the order they ran.
  std::vector<std::string> Transcript;
  std::vector<TConnectRecord> Connects;
  int NextId = 0;
  int OpenConnections = 0;
  int MaxOpenConnections = 0;
  // Operations ("get x.txt", "mkdir a", ...) that fail with EMemoryServerError.
  std::vector<std::string> FailOn;
  // Called after each transcript line (e.g. to cancel at a given point).
  std::function<void(const std::string& line)> OnOperation;
  // Bytes per progress notification.
  size_t ChunkSize = 4;

  // Creates the folders along Path ("/a/b") and returns the last.
  TMemoryNode& Folder(const std::string& path) {
    // Empty parts are skipped, so "", "/" and "a//b/" work; an empty path returns Root itself.
    // Existing folders are reused by case-insensitive match, so Folder("/A") after Folder("/a")
    // adds nothing.
    TMemoryNode* node = &Root;
    size_t start = 0;
    while (start < path.size()) {
      size_t end = path.find('/', start);
      if (end == std::string::npos) end = path.size();
      const std::string part = path.substr(start, end - start);
      if (!part.empty()) {
        TMemoryNode* next = node->Find(part);
        node = next ? next : &node->Add(part, ditDirectory);
      }
      start = end + 1;
    }
    return *node;
  }

  // The line is stored and the hook called before the FailOn check, so a failing operation still
  // shows in the transcript and the hook can react to it.
  void Record(int id, const std::string& operation) {
    const std::string line = std::to_string(id) + ": " + operation;
    Transcript.push_back(line);
    if (OnOperation) OnOperation(line);
    for (const std::string& failing : FailOn)
      if (failing == operation) throw EMemoryServerError("Serverfehler bei " + operation);
  }
};

class TMemoryFileTransfer : public TFileTransfer {
public:
  KAVRO_CLASS_NAME(TMemoryFileTransfer)

  explicit TMemoryFileTransfer(std::shared_ptr<TMemoryServer> server)
      : FServer(std::move(server)), FId(++FServer->NextId) {}
  ~TMemoryFileTransfer() override { DisconnectOnDestroy(); }

  TFileTransferClass ClassType() const override {
    // The factory captures the shared server, so every object it makes sees the same tree,
    // transcript and counters, and each gets the next id.
    std::shared_ptr<TMemoryServer> server = FServer;
    return TFileTransferClass([server] { return std::make_unique<TMemoryFileTransfer>(server); });
  }

  int Id() const { return FId; }

  // The protected parts tests drive directly.
  using TFileTransfer::DoWork;
  using TFileTransfer::DoWorkBegin;
  using TFileTransfer::DoWorkEnd;
  using TFileTransfer::ExistsFile;
  using TFileTransfer::Log;
  using TFileTransfer::LogFmt;

  void SetDir(const std::string& value) override {
    FServer->Record(FId, "setdir " + value);
    // An empty value keeps the current folder; "/" or any path of only slashes goes to the root.
    if (value.empty()) return;
    std::vector<std::string> path;
    const TMemoryNode* node = &FServer->Root;
    size_t start = 0;
    // The path is checked in full before FPath is replaced, so a failed SetDir leaves the current
    // folder as it was. Stored names take the server's case: "/A/b" on folders "a" and "b" becomes
    // "/a/b".
    while (start <= value.size()) {
      size_t end = value.find('/', start);
      if (end == std::string::npos) end = value.size();
      const std::string part = value.substr(start, end - start);
      if (!part.empty()) {
        node = node->Find(part);
        if (!node || node->Kind != ditDirectory) throw EMemoryServerError("Kein Verzeichnis: " + value);
        path.push_back(node->Name);
      }
      start = end + 1;
    }
    FPath = path;
  }

  void Connect() override {
    FServer->Record(FId, "connect");
    FServer->Connects.push_back(
        {FId, Settings(), Proxy(), Logger(),
         static_cast<bool>(OnWork()) || static_cast<bool>(OnWorkBegin()) ||
             static_cast<bool>(OnWorkEnd()) || static_cast<bool>(OnTransferEnd())});
    FConnected = true;
    // Counts the connection and keeps the highest number of connections open at the same time, for
    // tests of parallel workers.
    FServer->MaxOpenConnections = std::max(FServer->MaxOpenConnections, ++FServer->OpenConnections);
  }

  void Disconnect() override {
    FServer->Record(FId, "disconnect");
    FConnected = false;
    --FServer->OpenConnections;
  }

  void List() override {
    FServer->Record(FId, "list");
    // Cleared first so entries of an earlier listing do not remain; folders get size -1, files
    // their content length.
    GetDirListing().Clear();
    for (const auto& child : Current().Children) {
      TFileListItem& item = GetDirListing().Add();
      item.SetFileName(child->Name);
      item.ItemType = child->Kind;
      item.Size = child->Kind == ditFile ? static_cast<int64_t>(child->Content.size()) : -1;
    }
  }

  void ChangeDir(const std::string& dir) override {
    FServer->Record(FId, "cwd " + dir);
    if (dir == "..") {
      // Going up from the root throws after the "cwd .." line has been recorded.
      if (FPath.empty()) throw EMemoryServerError("Schon im obersten Verzeichnis");
      FPath.pop_back();
      return;
    }
    const TMemoryNode* node = Current().Find(dir);
    if (!node || node->Kind != ditDirectory) throw EMemoryServerError("Kein Verzeichnis: " + dir);
    // The real name is pushed, so GetDir reports the server's case and not the case the caller
    // typed.
    FPath.push_back(node->Name);
  }

  void MkDir(const std::string& dir) override {
    FServer->Record(FId, "mkdir " + dir);
    // The check ignores case and kind, so a file named "A" also blocks MkDir("a").
    if (Current().Find(dir)) throw EMemoryServerError("Existiert bereits: " + dir);
    Current().Add(dir, ditDirectory);
  }

protected:
  std::string GetServer() override { return "memory"; }
  uint16_t GetPort() override { return 0; }
  bool GetConnected() override { return FConnected; }
  std::string GetDir() override {
    std::string dir = "/";
    for (const std::string& part : FPath) dir += part + "/";
    // Parts {"a","b"} give "/a/b/", trimmed to "/a/b"; an empty path gives "/".
    return dir.size() > 1 ? dir.substr(0, dir.size() - 1) : dir;
  }

  void DoInternalDeleteFile(const std::string& filename) override {
    FServer->Record(FId, "delete " + filename);
    // FileNode throws for a missing name or a folder, so only files are deleted; the "delete" line
    // is recorded either way.
    Current().Remove(&FileNode(filename));
  }

  using TFileTransfer::DoInternalGet;
  void DoInternalGet(const std::string& sourceFile, const std::string& destFile, bool canOverwrite,
                     bool /*resume*/) override {
    // The local check runs before anything is recorded, so a refused overwrite leaves no "get"
    // line in the transcript.
    if (!canOverwrite && FileExists(destFile)) throw EInOutError("Die Zieldatei existiert bereits.");
    TFileStream file(destFile, TFileStream::Mode::Create);
    DoInternalGet(sourceFile, file, false);
  }
  void DoInternalGet(const std::string& sourceFile, TStream& dest, bool /*resume*/) override {
    FServer->Record(FId, "get " + sourceFile);
    const std::string& content = FileNode(sourceFile).Content;
    Stream(wmRead, content, [&](const char* data, size_t n) { dest.Write(data, n); });
  }

  using TFileTransfer::DoInternalPut;
  void DoInternalPut(const std::string& sourceFile, const std::string& destFile, bool append,
                     int64_t startPos) override {
    TFileStream file(sourceFile, TFileStream::Mode::OpenRead);
    DoInternalPut(file, destFile, append, startPos);
  }
  void DoInternalPut(TStream& source, const std::string& destFile, bool /*append*/,
                     int64_t /*startPos*/) override {
    FServer->Record(FId, "put " + destFile);
    // The whole source is read from position 0, whatever append and startPos say; content is cut
    // to the bytes actually read.
    std::string content(static_cast<size_t>(source.Size()), '\0');
    source.Seek(0);
    content.resize(source.Read(content.data(), content.size()));
    std::string received;
    // Only chunks sent before a cancel reach Received, so a cancelled upload stores the partial
    // content under the target name.
    Stream(wmWrite, content, [&](const char* data, size_t n) { received.append(data, n); });
    TMemoryNode* existing = Current().Find(destFile);
    // An existing entry of the same name, ignoring case, has its content replaced; otherwise a new
    // file is added at the end of the listing.
    TMemoryNode& node = existing ? *existing : Current().Add(destFile, ditFile);
    node.Content = received;
  }

  void DoInternalRemoveDir(const std::string& dir) override {
    FServer->Record(FId, "rmdir " + dir);
    const TMemoryNode* node = Current().Find(dir);
    if (!node || node->Kind != ditDirectory) throw EMemoryServerError("Kein Verzeichnis: " + dir);
    // The folder goes with everything under it; there is no check that it is empty.
    Current().Remove(node);
  }

private:
  // Walks from the root on every call, so folders added or removed by other objects sharing the
  // server are seen at once.
  TMemoryNode& Current() const {
    TMemoryNode* node = &FServer->Root;
    for (const std::string& part : FPath) node = node->Find(part);
    return *node;
  }

  TMemoryNode& FileNode(const std::string& name) const {
    TMemoryNode* node = Current().Find(name);
    if (!node || node->Kind != ditFile) throw EMemoryServerError("Keine Datei: " + name);
    return *node;
  }

  // Moves Content in chunks with progress notifications, as a protocol
  // client would; stops the stream when the transfer was cancelled.
  template <class TSink>
  void Stream(TWorkMode mode, const std::string& content, TSink sink) {
    // With 10 bytes and ChunkSize 4 the sink receives 4, 4 and 2 bytes, and DoWork reports 4, 8
    // and 10; empty content raises only the begin and end events.
    DoWorkBegin(this, mode, static_cast<int64_t>(content.size()));
    size_t done = 0;
    while (done < content.size()) {
      // The cancel check runs before each chunk, so the bytes already passed on stay with the
      // sink, and DoWorkEnd still follows.
      if (Canceled()) {
        FServer->Record(FId, "aborted");
        break;
      }
      const size_t n = std::min(FServer->ChunkSize, content.size() - done);
      sink(content.data() + done, n);
      done += n;
      DoWork(this, mode, static_cast<int64_t>(done));
    }
    DoWorkEnd(this, mode);
  }

  std::shared_ptr<TMemoryServer> FServer;
  int FId;
  // Set by Connect and cleared by Disconnect; GetConnected reports it.
  bool FConnected = false;
  std::vector<std::string> FPath;  // real folder names from the root down
};

}  // namespace kavro::test
