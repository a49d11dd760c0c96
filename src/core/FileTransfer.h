#pragma once
// TFileTransfer: the base transfer. It implements everything of the transfer
// interface that does not depend on the protocol:
//   - the public copy and delete operations with the "."/".." guard, the
//     current-file bookkeeping and the transfer-end event,
//   - the recursive folder download (one extra connection per folder level,
//     made through ClassType()) and folder upload,
//   - progress accounting (transferred bytes, speed, remaining time),
//   - the cancel flag and the protocol log lines.
//
// Writing a backend:
//   - derive (usually through the secure transfer base), give the class a
//     KAVRO_CLASS_NAME, and implement the protected Get.../DoInternal...
//     operations marked "backend" below, SetDir, Connect, Disconnect, List,
//     ChangeDir, MkDir and ClassType;
//   - route the protocol client's work-begin/work/work-end notifications into
//     DoWorkBegin/DoWork/DoWorkEnd of the same object, and in the work
//     handler stop the running byte stream when Canceled() is set;
//   - call DisconnectOnDestroy() first thing in the destructor, while the
//     protocol client still exists (the base destructor cannot reach the
//     backend's Disconnect any more);
//   - overriding one overload of DoInternalGet/DoInternalPut hides the others
//     inside the derived class: add `using TFileTransfer::DoInternalGet;`.
//
// Threads: one thread at a time runs the operations (see
// AbstractFileTransfer.h). Cancel, Canceled, CurrentFile, CurrentFileSize,
// TransferedSize, TransferSpeed and TransferRemainingTime may be called from
// any thread at any time (the queue display reads them while the copy runs).
// Settings, Proxy, Logger, the clock and the event receivers are set by the
// owner before Connect and not changed while an operation runs.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "core/AbstractFileTransfer.h"
#include "core/FileListItem.h"
#include "core/FileTransferClass.h"
#include "core/Logger.h"
#include "core/TimeSpan.h"
#include "core/TransferEvents.h"

namespace kavro {

// Defined by the settings layer; the base transfer only stores and hands on
// references to them.
class TFileTransferSettings;
class TProxySettings;

class TFileTransfer : public TAbstractFileTransfer {
public:
  KAVRO_CLASS_NAME(TFileTransfer)

  // Milliseconds of a monotonic clock; only differences are used.
  using TClockFunction = std::function<int64_t()>;

  // Unconnected, with empty listing, no current file, size -1, no settings,
  // proxy, logger or receivers.
  TFileTransfer();
  // Frees the listing. Does not disconnect: see DisconnectOnDestroy.
  ~TFileTransfer() override;
  TFileTransfer(const TFileTransfer&) = delete;
  TFileTransfer& operator=(const TFileTransfer&) = delete;

  // The class reference of this object's backend: creates further
  // unconnected objects of the same backend (folder downloads use it).
  virtual TFileTransferClass ClassType() const = 0;

  // --- Public operations implemented here -------------------------------
  //
  // Each file operation first applies the dot-entry guard (returns at once,
  // raising nothing, when the file-name part of the name is "." or ".."),
  // records the file-name part as CurrentFile, runs the backend's work and
  // raises OnTransferEnd; CurrentFile is cleared again on every path. An
  // exception passes to the caller unchanged (no transfer-end event then).
  // Names with characters paths may not hold raise EArgumentException
  // "Ungültige Zeichen im Pfad".

  // OnTransferEnd("", true).
  void Get(const std::string& sourceFile, TStream& dest, bool resume) override;
  // OnTransferEnd(folder of DestFile, true).
  void Get(const std::string& sourceFile, const std::string& destFile, bool canOverwrite,
           bool resume) override;
  // Folder download (DoInternalGet), then OnTransferEnd(DestDir, true). No
  // current file; the files inside raise no events at all.
  void Get(const std::string& sourceDir, const std::string& destDir) override;
  // No dot-entry guard for stream uploads. OnTransferEnd(Dir, false).
  void Put(TStream& source, const std::string& destFile, bool append, int64_t startPos) override;
  // OnTransferEnd(Dir, false).
  void Put(const std::string& sourceFile, const std::string& destFile, bool append,
           int64_t startPos) override;
  // Folder upload (DoInternalPut), then OnTransferEnd(the folder the upload
  // started in, false). Every file uploaded raises its own events as well.
  void Put(const std::string& sourceDir) override;
  // OnTransferEnd(Dir, false).
  void DeleteFile(const std::string& filename) override;
  // DoInternalRemoveDir, then OnTransferEnd(Dir, false). No current file.
  void RemoveDir(const std::string& dir) override;
  // Sets the cancel flag for good. Any thread. Folder downloads pass it on to
  // their extra connections.
  void Cancel() override;

  // --- Properties ---------------------------------------------------------

  // Listing of the current server folder. Owned by this object (or by the
  // backend's client); valid until the next List/ChangeDir.
  TFileListItems& DirListing() { return GetDirListing(); }
  // Bytes moved so far in the current stream. Any thread.
  int64_t TransferedSize() const { return GetTransferedSize(); }
  // Mean bytes per second since the current stream began; 0 during its first
  // second and after it ended. Any thread.
  int64_t TransferSpeed() const { return GetTransferSpeed(); }
  // (CurrentFileSize - TransferedSize) / TransferSpeed seconds, rounded to the
  // millisecond; zero unless speed and size are both above 0. Any thread.
  TTimeSpan TransferRemainingTime() const { return GetTransferRemainingTime(); }
  // File-name part of the file being copied or deleted; empty when idle.
  // Any thread (returns a copy).
  std::string CurrentFile() const;
  // Expected byte count of the last stream that began; -1 before any. Any thread.
  int64_t CurrentFileSize() const { return FCurrentFileSize.load(); }

  // Not owned; nullptr (default) means no log lines.
  TLogger* Logger() const { return FLogger; }
  void SetLogger(TLogger* value) { FLogger = value; }
  // Not owned; the base only stores them and hands them on to the extra
  // objects of a folder download. Backends extend the setters.
  TProxySettings* Proxy() const { return FProxy; }
  virtual void SetProxy(TProxySettings* value) { FProxy = value; }
  TFileTransferSettings* Settings() const { return FSettings; }
  virtual void SetSettings(TFileTransferSettings* value) { FSettings = value; }

  // Event receivers; an empty one is not raised. Raised on the thread that
  // runs the operation, with this object as sender.
  const TWorkEvent& OnWork() const { return FOnWork; }
  void SetOnWork(TWorkEvent value) { FOnWork = std::move(value); }
  const TWorkBeginEvent& OnWorkBegin() const { return FOnWorkBegin; }
  void SetOnWorkBegin(TWorkBeginEvent value) { FOnWorkBegin = std::move(value); }
  const TWorkEndEvent& OnWorkEnd() const { return FOnWorkEnd; }
  void SetOnWorkEnd(TWorkEndEvent value) { FOnWorkEnd = std::move(value); }
  const TTransferEndEvent& OnTransferEnd() const { return FOnTransferEnd; }
  void SetOnTransferEnd(TTransferEndEvent value) { FOnTransferEnd = std::move(value); }

  // Replaces the clock of the progress accounting (tests). An empty function
  // restores the steady system clock.
  void SetClock(TClockFunction clock);

  // --- Name tests ---------------------------------------------------------

  // True when Name holds none of the 41 characters file names may not
  // contain: codes 0..31, ", *, /, :, <, >, ?, \ and |. "" is valid.
  virtual bool IsValidFileName(const std::string& name) const;
  // True when the file-name part of Name (after the last "\", "/" or ":") is
  // exactly "." or "..". Throws EArgumentException "Ungültige Zeichen im
  // Pfad" for a name with characters paths may not hold.
  virtual bool IsDotEntry(const std::string& name) const;

protected:
  // --- Getters behind the properties ---------------------------------------
  bool GetCanceled() const override;
  // A backend whose client keeps its own listing returns that one.
  virtual TFileListItems& GetDirListing() { return FDirListing; }
  virtual int64_t GetTransferedSize() const { return FTransferedSize.load(); }
  virtual TTimeSpan GetTransferRemainingTime() const;
  virtual int64_t GetTransferSpeed() const { return FTransferSpeed.load(); }
  // CurrentFile := file-name part of Path (throws on invalid characters).
  virtual void SetCurrentFile(const std::string& path);

  // --- Progress: the backend feeds its client's notifications in --------
  //
  // Each updates the figures and raises the matching On... event with this
  // object as sender (ASender is the client and is not passed on).

  // TransferedSize := 0, start time := now, CurrentFileSize := workCountMax.
  virtual void DoWorkBegin(TObject* sender, TWorkMode workMode, int64_t workCountMax);
  // TransferSpeed := workCount / whole seconds since the begin (rounded, halves
  // to even; 0 within the first second); TransferedSize := workCount.
  virtual void DoWork(TObject* sender, TWorkMode workMode, int64_t workCount);
  // TransferSpeed := 0.
  virtual void DoWorkEnd(TObject* sender, TWorkMode workMode);

  // --- The backend's work --------------------------------------------------
  virtual void DoInternalDeleteFile(const std::string& filename) = 0;
  virtual void DoInternalGet(const std::string& sourceFile, const std::string& destFile,
                             bool canOverwrite, bool resume) = 0;
  virtual void DoInternalGet(const std::string& sourceFile, TStream& dest, bool resume) = 0;
  // Folder download, implemented here. SourceDir is a folder name in the
  // current server folder, DestDir a local folder. Creates DestDir/SourceDir
  // with parents, opens an extra object of ClassType() with this object's
  // Settings and Proxy (no logger, no receivers), connects it, places it in
  // Dir, changes into SourceDir and lists; downloads every ditFile entry
  // (CanOverwrite false), then recurses into every ditDirectory entry on that
  // object; other kinds are skipped. The extra object is freed (disconnected)
  // on every path. Server names become local path components only after
  // CheckServerEntryName: a name with "/" or "\" (or empty) raises
  // "Ungültige Zeichen im Pfad"; "." and ".." entries are skipped. Stops
  // between entries when Canceled. Files already written stay on failure.
  virtual void DoInternalGet(const std::string& sourceDir, const std::string& destDir);
  virtual void DoInternalPut(const std::string& sourceFile, const std::string& destFile, bool append,
                             int64_t startPos) = 0;
  virtual void DoInternalPut(TStream& source, const std::string& destFile, bool append,
                             int64_t startPos) = 0;
  // Folder upload into the current server folder, implemented here:
  // MkDir(name) unless ExistsFile(name), ChangeDir(name), Put every file of
  // SourceDir (skipping hidden and system entries, in file-system order),
  // then each sub-folder the same way (skipping hidden, system and linked
  // folders), then ChangeDir(".."). Stops between entries when Canceled. On
  // an exception the object stays in the server folder it had reached.
  virtual void DoInternalPut(const std::string& sourceDir);
  // Removes Dir with its whole content.
  virtual void DoInternalRemoveDir(const std::string& dir) = 0;

  // --- Helpers for the backends -------------------------------------------

  // Raises OnTransferEnd when assigned.
  void DoTransferEnd(const std::string& destDir, bool isDownload);
  // Lists first when the listing is empty; then whether an entry of any kind
  // is named Filename (ASCII case-insensitive).
  bool ExistsFile(const std::string& filename);
  // Appends Line to the logger when one is set. Any thread the object runs on.
  void Log(const std::string& line);
  void LogFmt(const char* pattern, ...) __attribute__((format(printf, 2, 3)));
  // For backend destructors: Disconnect when Connected. Failures are written
  // to the log and dropped (a destructor must not throw).
  void DisconnectOnDestroy() noexcept;

private:
  class TCurrentFileScope;
  int64_t NowMilliseconds() const;
  void UploadFolder(const std::string& localDir, const std::string& name, bool exists);

  // Written by the transfer thread, read by the UI thread: guarded by
  // FCurrentFileLock.
  mutable std::mutex FCurrentFileLock;
  std::string FCurrentFile;
  // Written by the transfer thread, read by any thread: atomics.
  std::atomic<int64_t> FCurrentFileSize{-1};
  std::atomic<int64_t> FTransferedSize{0};
  std::atomic<int64_t> FTransferSpeed{0};
  // Written by any thread (Cancel), read by the transfer thread.
  std::atomic<bool> FCanceled{false};
  // The object whose folder download opened this one; its cancel flag counts
  // here too. It outlives this object. Set once before Connect.
  const TFileTransfer* FCancelParent = nullptr;

  // Transfer thread only. Monotonic, so a clock change or a daylight-saving
  // switch during a copy does not distort the speed.
  int64_t FTransferStart = 0;
  TClockFunction FClock;

  TFileListItems FDirListing;
  TLogger* FLogger = nullptr;
  TProxySettings* FProxy = nullptr;
  TFileTransferSettings* FSettings = nullptr;
  TWorkEvent FOnWork;
  TWorkBeginEvent FOnWorkBegin;
  TWorkEndEvent FOnWorkEnd;
  TTransferEndEvent FOnTransferEnd;
};

}  // namespace kavro
