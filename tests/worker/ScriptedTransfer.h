#pragma once
// A thread-safe in-memory backend for the worker tests. Every transfer object
// of one test talks to one TScriptedServer, which holds a small folder tree,
// records each operation ("<id>: <op> <arg>"), fails chosen operations and
// can hold chosen operations until the test lets them go (or the transfer is
// cancelled), so tests can line tasks up at exact points.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/FileTransfer.h"
#include "platform/Exception.h"
#include "platform/Stream.h"

namespace kavro::test {

// EScriptedError comes from scripted failures and from missing or duplicate paths, while
// EScriptedAbort comes only from an operation stopped by a cancel.
KAVRO_EXCEPTION(EScriptedError, Exception);
KAVRO_EXCEPTION(EScriptedAbort, Exception);

// One item in a folder's list: Content is filled only for files, and a listing reports its size.
struct TScriptedEntry {
  std::string Name;
  TIdDirItemType Kind = ditFile;
  std::string Content;
};

// What a transfer object carried when it connected.
struct TScriptedConnect {
  int Id = 0;
  // These pointers are copied from the transfer at connect time, so a test can compare them by
  // identity; the record does not own them.
  TFileTransferSettings* Settings = nullptr;
  TProxySettings* Proxy = nullptr;
  TLogger* Logger = nullptr;
};

class TScriptedServer {
public:
  // The root key is created up front so SetDir("/") and ChangeDir("..") back to the root succeed.
  TScriptedServer() { Folders["/"]; }

  // --- set-up and inspection (any thread) ---
  void AddFile(const std::string& folder, const std::string& name, const std::string& content) {
    std::lock_guard<std::mutex> lock(FLock);
    Folders[folder].push_back({name, ditFile, content});
  }
  void AddFolder(const std::string& folder, const std::string& name) {
    std::lock_guard<std::mutex> lock(FLock);
    Folders[folder].push_back({name, ditDirectory, ""});
    // The subfolder also needs its own key, because SetDir and ChangeDir accept only paths that
    // exist as keys.
    Folders[Join(folder, name)];
  }
  std::vector<std::string> Names(const std::string& folder) {
    std::lock_guard<std::mutex> lock(FLock);
    std::vector<std::string> names;
    // Folders[] inserts an empty folder for an unknown path, so asking about one returns an empty
    // list instead of failing.
    for (const auto& e : Folders[folder]) names.push_back(e.Name);
    return names;
  }
  std::vector<std::string> Transcript() {
    std::lock_guard<std::mutex> lock(FLock);
    return FTranscript;
  }
  std::vector<TScriptedConnect> Connects() {
    std::lock_guard<std::mutex> lock(FLock);
    return FConnects;
  }
  int OpenConnections() {
    std::lock_guard<std::mutex> lock(FLock);
    return FOpen;
  }
  // Operations ("get a.txt", "connect", "mkdir x") that fail.
  void FailOn(const std::string& operation) {
    std::lock_guard<std::mutex> lock(FLock);
    FFailing.insert(operation);
  }
  void ClearFailures() {
    std::lock_guard<std::mutex> lock(FLock);
    FFailing.clear();
  }
  // Holds every operation whose text starts with prefix ("get", "list")
  // until Release(prefix) or the transfer is cancelled.
  void Hold(const std::string& prefix) {
    std::lock_guard<std::mutex> lock(FLock);
    FHeld.insert(prefix);
  }
  void Release(const std::string& prefix) {
    {
      std::lock_guard<std::mutex> lock(FLock);
      FHeld.erase(prefix);
    }
    FChanged.notify_all();
  }
  // Operations that are being held right now (counted per object).
  int Waiting(const std::string& prefix) {
    std::lock_guard<std::mutex> lock(FLock);
    // An unknown prefix reads as 0, because map operator[] inserts it.
    return FWaiting[prefix];
  }
  int MaxWaiting(const std::string& prefix) {
    std::lock_guard<std::mutex> lock(FLock);
    return FMaxWaiting[prefix];
  }
  // Polls condition for up to 5 s.
  bool WaitFor(const std::function<bool(TScriptedServer&)>& condition) {
    // 500 polls at 10 ms make the 5 s, and the final check after the loop gives the condition one
    // last chance.
    for (int i = 0; i < 500; ++i) {
      // FLock is not held here, so the condition may call locking accessors such as Waiting;
      // std::mutex is not recursive.
      if (condition(*this)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition(*this);
  }
  bool Recorded(const std::string& operation) {
    std::lock_guard<std::mutex> lock(FLock);
    // Matches on the end of each line so the caller can leave out the "<id>: " prefix: "get a.txt"
    // finds "3: get a.txt".
    for (const std::string& line : FTranscript)
      if (line.size() >= operation.size() && line.compare(line.size() - operation.size(), std::string::npos,
                                                           operation) == 0)
        return true;
    return false;
  }

  // --- used by the transfer objects ---
  static std::string Join(const std::string& folder, const std::string& name) {
    // Join("/", "a") gives "/a" and Join("/a", "b") gives "/a/b", so the root never doubles its
    // slash.
    return folder == "/" ? "/" + name : folder + "/" + name;
  }

  // Records the operation, then fails or holds it as scripted.
  void Record(int id, const std::string& operation, const TFileTransfer& transfer) {
    std::unique_lock<std::mutex> lock(FLock);
    // The line is written before any hold or failure, so the transcript also shows attempts that
    // later fail or are aborted.
    FTranscript.push_back(std::to_string(id) + ": " + operation);
    auto held = [&] {
      for (const std::string& prefix : FHeld)
        if (operation.compare(0, prefix.size(), prefix) == 0) return prefix;
      return std::string();
    };
    const std::string prefix = held();
    if (!prefix.empty()) {
      const int now = ++FWaiting[prefix];
      // The maximum keeps the peak: three gets held at the same moment leave MaxWaiting("get") at
      // 3 even after all are released.
      FMaxWaiting[prefix] = std::max(FMaxWaiting[prefix], now);
      // wait_for drops FLock while sleeping so that Release, Poke and other Records can run. The
      // predicate checks held() again, so an operation that still matches another held prefix
      // stays asleep. When the 20 s run out, the operation simply goes on.
      FChanged.wait_for(lock, std::chrono::seconds(20),
                        [&] { return held().empty() || transfer.Canceled(); });
      --FWaiting[prefix];
      // The cancel is checked again after waking, because the wait also ends on release or
      // timeout.
      if (transfer.Canceled()) throw EScriptedAbort("Abgebrochen: " + operation);
    }
    // Failure needs the exact text, and it is checked after any hold, so an operation that is both
    // held and failing throws once it is released.
    if (FFailing.count(operation)) throw EScriptedError("Serverfehler bei " + operation);
  }
  void Connected(const TScriptedConnect& record) {
    std::lock_guard<std::mutex> lock(FLock);
    FConnects.push_back(record);
    ++FOpen;
  }
  void Disconnected() {
    std::lock_guard<std::mutex> lock(FLock);
    --FOpen;
  }
  // Wakes held operations so they can see a cancel. The lock orders the
  // cancel flag before the waiters' next look at it.
  void Poke() {
    { std::lock_guard<std::mutex> lock(FLock); }
    FChanged.notify_all();
  }

  std::mutex FLock;
  // These two members are public so TScriptedTransfer can lock FLock and edit Folders directly.
  std::map<std::string, std::vector<TScriptedEntry>> Folders;  // guarded by FLock
  int NextId = 0;                                               // guarded by FLock

private:
  std::condition_variable FChanged;
  std::vector<std::string> FTranscript;
  std::vector<TScriptedConnect> FConnects;
  std::set<std::string> FFailing;
  std::set<std::string> FHeld;
  std::map<std::string, int> FWaiting, FMaxWaiting;
  int FOpen = 0;
};

class TScriptedTransfer : public TFileTransfer {
public:
  KAVRO_CLASS_NAME(TScriptedTransfer)

  explicit TScriptedTransfer(std::shared_ptr<TScriptedServer> server) : FServer(std::move(server)) {
    std::lock_guard<std::mutex> lock(FServer->FLock);
    // Ids start at 1 and count up per server under FLock, which keeps them unique across threads.
    FId = ++FServer->NextId;
  }
  ~TScriptedTransfer() override { DisconnectOnDestroy(); }

  static TFileTransferClass Class(std::shared_ptr<TScriptedServer> server) {
    // The factory captures the shared_ptr, so every object created from this class works against
    // the same server.
    return TFileTransferClass([server] { return std::make_unique<TScriptedTransfer>(server); });
  }
  TFileTransferClass ClassType() const override { return Class(FServer); }

  void Cancel() override {
    // The base sets the cancel flag first; only then does Poke wake held Records, so they see
    // Canceled() as true.
    TFileTransfer::Cancel();
    FServer->Poke();
  }

  void SetDir(const std::string& value) override {
    Record("setdir " + value);
    // An empty value is recorded but leaves the current folder unchanged.
    if (value.empty()) return;
    std::lock_guard<std::mutex> lock(FServer->FLock);
    if (!FServer->Folders.count(value)) throw EScriptedError("Kein Verzeichnis: " + value);
    FDir = value;
  }
  void Connect() override {
    Record("connect");
    // When a scripted "connect" failure throws in Record, none of this runs: FConnected stays
    // false and FOpen is not raised.
    FConnected = true;
    FServer->Connected({FId, Settings(), Proxy(), Logger()});
    FDir = "/";
    Log("verbunden " + std::to_string(FId));
  }
  void Disconnect() override {
    Record("disconnect");
    // FOpen goes down only for a connected object, so a disconnect without a connect, or a second
    // one, keeps the count balanced.
    if (FConnected) FServer->Disconnected();
    FConnected = false;
  }
  void List() override {
    Record("list " + FDir);
    // A listing is a byte stream like a copy: the real backends stop it when
    // the object was cancelled.
    if (Canceled()) throw EScriptedAbort("Abgebrochen: list " + FDir);
    std::vector<TScriptedEntry> entries;
    {
      std::lock_guard<std::mutex> lock(FServer->FLock);
      // The entries are copied under the lock and the listing is built without it, so listing
      // never blocks other objects' folder edits.
      entries = FServer->Folders[FDir];
    }
    DirListing().Clear();
    for (const auto& e : entries) {
      TFileListItem& item = DirListing().Add();
      item.SetFileName(e.Name);
      item.ItemType = e.Kind;
      item.Size = static_cast<int64_t>(e.Content.size());
    }
  }
  void ChangeDir(const std::string& dir) override {
    Record("cwd " + dir);
    std::string target;
    if (dir == "..") {
      // ".." from "/a/b" finds the last '/' at 2 and gives "/a"; from "/a" that '/' is at 0,
      // max(1, 0) keeps 1 character, giving "/".
      target = FDir == "/" ? "/" : FDir.substr(0, std::max<size_t>(1, FDir.rfind('/')));
    } else {
      // rfind('/', 0) == 0 means the name starts with '/', so absolute paths are taken as they are
      // and others are joined to FDir.
      target = dir.rfind('/', 0) == 0 ? dir : TScriptedServer::Join(FDir, dir);
    }
    std::lock_guard<std::mutex> lock(FServer->FLock);
    if (!FServer->Folders.count(target)) throw EScriptedError("Kein Verzeichnis: " + dir);
    FDir = target;
  }
  void MkDir(const std::string& dir) override {
    Record("mkdir " + dir);
    std::lock_guard<std::mutex> lock(FServer->FLock);
    const std::string path = TScriptedServer::Join(FDir, dir);
    // An existing path is refused; otherwise the entry goes into the current folder and the new
    // path gets its own key.
    if (FServer->Folders.count(path)) throw EScriptedError("Existiert bereits: " + dir);
    FServer->Folders[FDir].push_back({dir, ditDirectory, ""});
    FServer->Folders[path];
  }

  int Id() const { return FId; }

protected:
  std::string GetServer() override { return "scripted"; }
  uint16_t GetPort() override { return 21; }
  bool GetConnected() override { return FConnected; }
  std::string GetDir() override { return FDir; }

  void DoInternalDeleteFile(const std::string& filename) override {
    Record("delete " + filename);
    Remove(filename, ditFile);
  }
  void DoInternalRemoveDir(const std::string& dir) override {
    Record("rmdir " + dir);
    Remove(dir, ditDirectory);
  }

  using TFileTransfer::DoInternalGet;
  void DoInternalGet(const std::string& sourceFile, const std::string& destFile, bool /*canOverwrite*/,
                     bool resume) override {
    // The local file is created before the get is recorded, so it exists even when the get then
    // fails, is held or is aborted.
    TFileStream file(destFile, TFileStream::Mode::Create);
    DoInternalGet(sourceFile, file, resume);
  }
  void DoInternalGet(const std::string& sourceFile, TStream& dest, bool /*resume*/) override {
    Record("get " + sourceFile);
    // A missing source throws here, before Stream, so no progress events are sent for it.
    const std::string content = Content(sourceFile);
    Stream(wmRead, sourceFile, content, [&](const char* data, size_t n) { dest.Write(data, n); });
  }

  using TFileTransfer::DoInternalPut;
  void DoInternalPut(const std::string& sourceFile, const std::string& destFile, bool append,
                     int64_t startPos) override {
    TFileStream file(sourceFile, TFileStream::Mode::OpenRead);
    DoInternalPut(file, destFile, append, startPos);
  }
  void DoInternalPut(TStream& source, const std::string& destFile, bool /*append*/,
                     int64_t /*startPos*/) override {
    Record("put " + destFile);
    // The whole source is read from its start, whatever startPos or append say; the resize keeps
    // only the bytes Read actually returned.
    std::string content(static_cast<size_t>(source.Size()), '\0');
    source.Seek(0);
    content.resize(source.Read(content.data(), content.size()));
    std::string received;
    // A cancel makes Stream throw before the store below, so the server keeps its old content.
    Stream(wmWrite, destFile, content, [&](const char* data, size_t n) { received.append(data, n); });
    std::lock_guard<std::mutex> lock(FServer->FLock);
    auto& entries = FServer->Folders[FDir];
    auto it = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.Name == destFile; });
    if (it == entries.end()) entries.push_back({destFile, ditFile, received});
    else it->Content = received;
  }

private:
  void Record(const std::string& operation) { FServer->Record(FId, operation, *this); }

  std::string Content(const std::string& name) {
    std::lock_guard<std::mutex> lock(FServer->FLock);
    for (const auto& e : FServer->Folders[FDir])
      if (e.Name == name && e.Kind == ditFile) return e.Content;
    throw EScriptedError("Keine Datei: " + name);
  }

  void Remove(const std::string& name, TIdDirItemType kind) {
    std::lock_guard<std::mutex> lock(FServer->FLock);
    auto& entries = FServer->Folders[FDir];
    auto it = std::find_if(entries.begin(), entries.end(),
                           [&](const auto& e) { return e.Name == name && e.Kind == kind; });
    if (it == entries.end()) throw EScriptedError("Nicht gefunden: " + name);
    entries.erase(it);
  }

  // Moves content in 4-byte chunks with progress notifications, stopping
  // when the transfer was cancelled. After the first chunk it records
  // "data <name>", a point where tests can hold a running copy.
  template <class TSink>
  void Stream(TWorkMode mode, const std::string& name, const std::string& content, TSink sink) {
    // Progress is given in bytes: 10 bytes move as 4, 4 and 2, reported as 4, 8 and 10.
    DoWorkBegin(this, mode, static_cast<int64_t>(content.size()));
    size_t done = 0;
    while (done < content.size() && !Canceled()) {
      const size_t n = std::min<size_t>(4, content.size() - done);
      sink(content.data() + done, n);
      done += n;
      DoWork(this, mode, static_cast<int64_t>(done));
      // done equals n only after the first chunk, so "data" is recorded once per copy and never
      // for empty content.
      if (done == n) Record("data " + name);
    }
    DoWorkEnd(this, mode);
    // The throw comes after DoWorkEnd, so every DoWorkBegin still gets its matching end even when
    // the copy is cancelled.
    if (Canceled()) throw EScriptedAbort("Abgebrochen");
  }

  std::shared_ptr<TScriptedServer> FServer;
  int FId = 0;
  bool FConnected = false;
  std::string FDir = "/";
};

}  // namespace kavro::test
