#include "core/FileTransfer.h"

#include <chrono>
#include <cmath>
#include <cstdarg>
#include <vector>

#include "core/CoreTexts.h"
#include "core/TransferPaths.h"
#include "platform/Exception.h"
#include "platform/FileSystem.h"
#include "platform/Format.h"

namespace kavro {

std::unique_ptr<TFileTransfer> TFileTransferClass::Create() const {
  if (!FCreate) throw EArgumentException(texts::kNoTransferClass);
  return FCreate();
}

// Records the current file for the duration of one public operation and
// clears it on every way out, exceptions included.
class TFileTransfer::TCurrentFileScope {
public:
  TCurrentFileScope(TFileTransfer& owner, const std::string& path) : FOwner(owner) {
    FOwner.SetCurrentFile(path);
  }
  ~TCurrentFileScope() {
    std::lock_guard<std::mutex> guard(FOwner.FCurrentFileLock);
    FOwner.FCurrentFile.clear();
  }
  TCurrentFileScope(const TCurrentFileScope&) = delete;
  TCurrentFileScope& operator=(const TCurrentFileScope&) = delete;

private:
  TFileTransfer& FOwner;
};

TFileTransfer::TFileTransfer() = default;
TFileTransfer::~TFileTransfer() = default;

void TFileTransfer::DisconnectOnDestroy() noexcept {
  try {
    if (Connected()) Disconnect();
  } catch (const std::exception& e) {
    try {
      Log(std::string("[") + ClassName() + "] " + e.what());
    } catch (...) {
    }
  } catch (...) {
  }
}

// --- Public operations --------------------------------------------------

void TFileTransfer::Get(const std::string& sourceFile, TStream& dest, bool resume) {
  if (IsDotEntry(sourceFile)) return;
  TCurrentFileScope scope(*this, sourceFile);
  DoInternalGet(sourceFile, dest, resume);
  DoTransferEnd(std::string(), true);
}

void TFileTransfer::Get(const std::string& sourceFile, const std::string& destFile, bool canOverwrite,
                        bool resume) {
  if (IsDotEntry(sourceFile)) return;
  TCurrentFileScope scope(*this, sourceFile);
  DoInternalGet(sourceFile, destFile, canOverwrite, resume);
  DoTransferEnd(ExtractFileDir(destFile), true);
}

void TFileTransfer::Get(const std::string& sourceDir, const std::string& destDir) {
  if (IsDotEntry(sourceDir)) return;
  DoInternalGet(sourceDir, destDir);
  DoTransferEnd(destDir, true);
}

void TFileTransfer::Put(TStream& source, const std::string& destFile, bool append, int64_t startPos) {
  TCurrentFileScope scope(*this, destFile);
  DoInternalPut(source, destFile, append, startPos);
  DoTransferEnd(Dir(), false);
}

void TFileTransfer::Put(const std::string& sourceFile, const std::string& destFile, bool append,
                        int64_t startPos) {
  if (IsDotEntry(sourceFile)) return;
  TCurrentFileScope scope(*this, sourceFile);
  DoInternalPut(sourceFile, destFile, append, startPos);
  DoTransferEnd(Dir(), false);
}

void TFileTransfer::Put(const std::string& sourceDir) {
  if (IsDotEntry(sourceDir)) return;
  const std::string startDir = Dir();
  DoInternalPut(sourceDir);
  DoTransferEnd(startDir, false);
}

void TFileTransfer::DeleteFile(const std::string& filename) {
  if (IsDotEntry(filename)) return;
  TCurrentFileScope scope(*this, filename);
  DoInternalDeleteFile(filename);
  DoTransferEnd(Dir(), false);
}

void TFileTransfer::RemoveDir(const std::string& dir) {
  if (IsDotEntry(dir)) return;
  DoInternalRemoveDir(dir);
  DoTransferEnd(Dir(), false);
}

void TFileTransfer::Cancel() { FCanceled.store(true); }

bool TFileTransfer::GetCanceled() const {
  return FCanceled.load() || (FCancelParent != nullptr && FCancelParent->Canceled());
}

// --- Properties ---------------------------------------------------------

std::string TFileTransfer::CurrentFile() const {
  std::lock_guard<std::mutex> guard(FCurrentFileLock);
  return FCurrentFile;
}

void TFileTransfer::SetCurrentFile(const std::string& path) {
  std::string name = FileNamePart(path);
  std::lock_guard<std::mutex> guard(FCurrentFileLock);
  FCurrentFile = std::move(name);
}

TTimeSpan TFileTransfer::GetTransferRemainingTime() const {
  const int64_t speed = GetTransferSpeed();
  const int64_t size = FCurrentFileSize.load();
  if (speed <= 0 || size <= 0) return TTimeSpan::Zero();
  return TTimeSpan::FromSeconds(static_cast<double>(size - GetTransferedSize()) / static_cast<double>(speed));
}

void TFileTransfer::SetClock(TClockFunction clock) { FClock = std::move(clock); }

int64_t TFileTransfer::NowMilliseconds() const {
  if (FClock) return FClock();
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// --- Name tests ---------------------------------------------------------

bool TFileTransfer::IsValidFileName(const std::string& name) const {
  for (unsigned char c : name) {
    if (c < 32) return false;
    switch (c) {
      case '"': case '*': case '/': case ':': case '<': case '>': case '?': case '\\': case '|':
        return false;
      default:
        break;
    }
  }
  return true;
}

bool TFileTransfer::IsDotEntry(const std::string& name) const { return IsDotName(FileNamePart(name)); }

// --- Progress -------------------------------------------------------------

void TFileTransfer::DoWorkBegin(TObject* /*sender*/, TWorkMode workMode, int64_t workCountMax) {
  FTransferedSize.store(0);
  FTransferStart = NowMilliseconds();
  FCurrentFileSize.store(workCountMax);
  if (FOnWorkBegin) FOnWorkBegin(this, workMode, workCountMax);
}

void TFileTransfer::DoWork(TObject* /*sender*/, TWorkMode workMode, int64_t workCount) {
  const int64_t elapsedMs = NowMilliseconds() - FTransferStart;
  const int64_t elapsed = (elapsedMs < 0 ? -elapsedMs : elapsedMs) / 1000;
  // The mean since the stream began; nearbyint rounds halves to even in the
  // default rounding mode.
  FTransferSpeed.store(elapsed > 0 ? static_cast<int64_t>(std::nearbyint(static_cast<double>(workCount) /
                                                                          static_cast<double>(elapsed)))
                                   : 0);
  FTransferedSize.store(workCount);
  if (FOnWork) FOnWork(this, workMode, workCount);
}

void TFileTransfer::DoWorkEnd(TObject* /*sender*/, TWorkMode workMode) {
  FTransferSpeed.store(0);
  if (FOnWorkEnd) FOnWorkEnd(this, workMode);
}

// --- Helpers ----------------------------------------------------------------

void TFileTransfer::DoTransferEnd(const std::string& destDir, bool isDownload) {
  if (FOnTransferEnd) FOnTransferEnd(destDir, isDownload);
}

bool TFileTransfer::ExistsFile(const std::string& filename) {
  if (DirListing().Count() == 0) List();
  for (const TFileListItem& item : DirListing())
    if (SameTextAscii(item.FileName(), filename)) return true;
  return false;
}

void TFileTransfer::Log(const std::string& line) {
  if (FLogger) FLogger->Add(line);
}

void TFileTransfer::LogFmt(const char* pattern, ...) {
  if (!FLogger) return;
  va_list args;
  va_start(args, pattern);
  std::string line = FormatV(pattern, args);
  va_end(args);
  Log(line);
}

// --- Folder download --------------------------------------------------------

void TFileTransfer::DoInternalGet(const std::string& sourceDir, const std::string& destDir) {
  // SourceDir may come from a server listing one level up: it must name a
  // folder inside DestDir, never a path that leads elsewhere.
  CheckServerEntryName(sourceDir);
  const std::string localDir = JoinPath(destDir, sourceDir);
  if (!DirectoryExists(localDir)) ForceDirectories(localDir);

  // This level's own connection; it stays open until the sub-folders below
  // it are done. No logger and no receivers: the files of a folder download
  // raise no events.
  std::unique_ptr<TFileTransfer> level = ClassType().Create();
  level->SetSettings(FSettings);
  level->SetProxy(FProxy);
  level->FCancelParent = this;
  level->Connect();
  level->SetDir(Dir());
  level->ChangeDir(sourceDir);
  level->List();

  // A snapshot: downloading must not depend on whether a backend touches its
  // listing while it works.
  struct TEntry {
    std::string Name;
    TIdDirItemType Kind;
  };
  std::vector<TEntry> entries;
  for (const TFileListItem& item : level->DirListing())
    if ((item.ItemType == ditFile || item.ItemType == ditDirectory) && !IsDotName(item.FileName()))
      entries.push_back({item.FileName(), item.ItemType});

  for (const TEntry& entry : entries) {
    if (entry.Kind != ditFile) continue;
    if (Canceled()) return;
    CheckServerEntryName(entry.Name);
    level->Get(entry.Name, JoinPath(localDir, entry.Name), false, false);
  }
  for (const TEntry& entry : entries) {
    if (entry.Kind != ditDirectory) continue;
    if (Canceled()) return;
    level->DoInternalGet(entry.Name, localDir);
  }
}

// --- Folder upload ------------------------------------------------------------

void TFileTransfer::DoInternalPut(const std::string& sourceDir) {
  const std::string dir = ExcludeTrailingPathDelimiter(sourceDir);
  const std::string name = ExtractFileName(dir);
  if (name.empty()) throw EArgumentException(Format(texts::kNoFolderName, sourceDir.c_str()));
  UploadFolder(dir, name, ExistsFile(name));
}

void TFileTransfer::UploadFolder(const std::string& localDir, const std::string& name, bool exists) {
  // Read the local folder first: a missing folder fails before anything is
  // created on the server.
  const std::vector<TFileSystemEntry> entries = ListDirectory(localDir);
  auto wanted = [](const TFileSystemEntry& e) { return !e.Hidden && !e.System; };

  if (!exists) MkDir(name);
  ChangeDir(name);

  // Which sub-folders exist already. Not every backend lists on ChangeDir,
  // and after ChangeDir("..") from a sub-folder the listing may still be the
  // sub-folder's, so the names are taken once here, from a fresh listing. A
  // folder we just created is empty and needs no listing.
  std::vector<std::string> present;
  bool hasSubFolders = false;
  for (const TFileSystemEntry& e : entries) hasSubFolders = hasSubFolders || (wanted(e) && e.IsDirectory);
  if (exists && hasSubFolders) {
    List();
    for (const TFileListItem& item : DirListing()) present.push_back(item.FileName());
  }

  for (const TFileSystemEntry& e : entries) {
    if (!wanted(e) || e.IsDirectory) continue;
    if (Canceled()) break;
    // The entry's own name, not the file-name part of the path: on this
    // platform ":" and "\" are ordinary characters of local names.
    Put(JoinPath(localDir, e.Name), e.Name, false, -1);
  }
  for (const TFileSystemEntry& e : entries) {
    // A linked folder is left out: it may lead back up the tree.
    if (!wanted(e) || !e.IsDirectory || e.IsSymLink) continue;
    if (Canceled()) break;
    bool subExists = false;
    for (const std::string& p : present) subExists = subExists || SameTextAscii(p, e.Name);
    UploadFolder(JoinPath(localDir, e.Name), e.Name, subExists);
  }
  ChangeDir("..");
}

}  // namespace kavro
