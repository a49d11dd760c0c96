#pragma once
// TFileTransferWorker: the one object through which the user interface runs
// server operations. Every operation starts a background task and returns at
// once; results come back as events on the user-interface thread.
//
// Two kinds of task:
//   - Control tasks (Connect, Disconnect, List, ChangeDir) use the long-lived
//     control transfer, which holds the connection the user sees, one at a
//     time under FControlTransCritSect.
//   - Fresh tasks (MkDir, DeleteFile(s), RemoveDir, Get, Put) each make a new
//     transfer object: connect it, place it in the control transfer's current
//     folder, run the operation, free it.
//
// Queues. Control tasks have a queue of their own, so navigation never waits
// behind copies. Copies (Get, Put) run at most MaxParallelTransfers at a time
// (default 3; providers refuse more connections per address), the rest wait
// in order; so 500 selected files never open 500 connections at once. MkDir,
// deletions and folder removal have a third queue, one at a time, so they do
// not wait behind a long row of copies either. At most 1 + MaxParallelTransfers
// + 1 connections are open at once, plus one per folder level of a running
// folder download (the base transfer opens those). A List asked for while
// another one still waits to start is folded into that one: it runs after
// the change that asked for it and delivers the same listing.
//
// Events. Each event is handed to the user-interface thread through the
// platform's hand-over, and the reporting task waits until the receiver has
// returned; events of one task therefore arrive in the order they happened,
// and the objects passed along (sender, listing, exception) are valid while
// the receiver runs. An unassigned event causes no hand-over. Progress
// (OnWork) is coalesced: a transfer hands over at most one work event per
// WorkEventInterval (default 50 ms); the last count is always delivered
// before its OnWorkEnd.
//
// Idle. When the last task has ended, the worker posts an empty call to
// the dispatcher: a loop on the user-interface thread that waits for Idle()
// (the command-line client) wakes at once instead of at its next poll.
//
// ExistsFile/ExistsDirectory answer from a copy of the control transfer's
// listing, taken after every control task. They never wait for the control
// lock, so they cannot deadlock against a List task that holds the lock
// while it waits for the user-interface thread.
//
// Lifetime. Destroying the worker (user-interface thread) closes the event
// gate first, so no receiver runs after the destructor has begun; then it
// discards waiting tasks, cancels running transfers, waits for the running
// tasks to end (they no longer wait for the user-interface thread, so this
// takes as long as their network operations need to notice the cancel), and
// frees the control transfer, which disconnects it. Settings, proxy settings
// and logger must outlive the worker. The one exception: a worker destroyed
// from inside one of its own receivers cannot wait for the task that is
// waiting for that receiver; it then leaves its tasks to finish on their own
// (they keep the shared state alive), and the settings objects and logger
// must stay alive until they have.
//
// Threads: every public member is called on the user-interface thread,
// except QueryTransfer, CancelTransfer, Idle and Dir, which any thread may
// call.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/FileTransfer.h"
#include "core/FileTransferClass.h"
#include "core/Logger.h"
#include "core/TimeSpan.h"
#include "core/TransferEvents.h"
#include "platform/Object.h"
#include "platform/ThreadPool.h"
#include "platform/UiDispatcher.h"

namespace kavro {

class TFileTransferSettings;
class TProxySettings;

// Figures of a running transfer for the queue display, copied at one moment.
struct TTransferStatus {
  std::string CurrentFile;
  int64_t CurrentFileSize = -1;
  int64_t TransferedSize = 0;
  int64_t TransferSpeed = 0;
  TTimeSpan TransferRemainingTime;
  bool Canceled = false;
};

class TFileTransferWorker : public TObject {
public:
  KAVRO_CLASS_NAME(TFileTransferWorker)

  static constexpr size_t DefaultMaxParallelTransfers = 3;
  static constexpr std::chrono::milliseconds DefaultWorkEventInterval{50};

  // Stores the arguments (settings, proxy settings and logger are not owned;
  // logger may be nullptr) and makes the control transfer through
  // fileTransferClass; nothing is connected. ui is the hand-over to the
  // user-interface thread; pool runs the tasks. Throws what the class
  // reference's Create throws.
  TFileTransferWorker(TFileTransferClass fileTransferClass, TFileTransferSettings* fileTransferSettings,
                      TProxySettings* proxySettings, TLogger* logger, std::shared_ptr<IUiDispatcher> ui,
                      TThreadPool& pool = TThreadPool::Default());
  ~TFileTransferWorker() override;
  TFileTransferWorker(const TFileTransferWorker&) = delete;
  TFileTransferWorker& operator=(const TFileTransferWorker&) = delete;

  // --- Operations (background; results through the events) ---------------

  // Connects the control transfer unless it is connected (then no event at
  // all); OnConnect afterwards, after a failed attempt as well.
  void Connect();
  // Disconnects the control transfer if it is connected; OnDisconnect
  // afterwards, after a failed attempt as well.
  void Disconnect();
  // Lists the control transfer's folder; OnRefreshListing with its listing.
  void List();
  // Changes the control transfer's folder, then lists (also after a failure,
  // which re-lists the folder that is still current).
  void ChangeDir(const std::string& dir);
  // Fresh transfer; lists the control folder afterwards on success.
  void MkDir(const std::string& dir);
  void DeleteFile(const std::string& filename);
  // One fresh transfer deletes the names in order; the first failure ends it.
  void DeleteFiles(const std::vector<std::string>& filenames);
  void RemoveDir(const std::string& dir);
  // Folder download of SourceDir (a name in the control folder) into DestDir.
  void Get(const std::string& sourceDir, const std::string& destDir);
  void Get(const std::string& sourceFile, const std::string& destFile, bool canOverwrite, bool resume);
  // Folder upload of the local folder SourceDir into the control folder.
  void Put(const std::string& sourceDir);
  void Put(const std::string& sourceFile, const std::string& destFile, bool append, int64_t startPos);

  // --- Existence tests (immediate) -----------------------------------------

  // Whether the control transfer's last listing has an entry of any kind
  // named Filename (ASCII letter case ignored). The listing is not refreshed.
  bool ExistsFile(const std::string& filename) const;
  bool ExistsDirectory(const std::string& directory) const { return ExistsFile(directory); }

  // --- Running transfers ----------------------------------------------------

  // Copies the figures of the transfer that raised an event as sender, if it
  // still runs. False once the transfer has been freed (or for any other
  // object). Never touches a freed transfer.
  bool QueryTransfer(const TObject* sender, TTransferStatus& status) const;
  // Cancels the transfer that raised an event as sender, if it still runs.
  // Not the control transfer, whose listings report progress too: a cancel
  // flag stays set for an object's life, so it would fail every later
  // listing and folder change of the session. False then.
  bool CancelTransfer(const TObject* sender);
  // Cancels every running copy, deletion and folder operation and discards
  // the waiting ones. The control transfer is left alone.
  void CancelAll();

  // --- Tuning and state ------------------------------------------------------

  void SetMaxParallelTransfers(size_t value);
  size_t MaxParallelTransfers() const;
  // 0 hands every work event over.
  void SetWorkEventInterval(std::chrono::milliseconds value);
  // No task runs or waits.
  bool Idle() const;
  // The control transfer's folder as of its last operation.
  std::string Dir() const;

  // --- Events (assign on the user-interface thread) ---------------------------

  const TNotifyEvent& OnConnect() const;
  void SetOnConnect(TNotifyEvent value);
  const TNotifyEvent& OnDisconnect() const;
  void SetOnDisconnect(TNotifyEvent value);
  const TWorkEvent& OnWork() const;
  void SetOnWork(TWorkEvent value);
  const TWorkBeginEvent& OnWorkBegin() const;
  void SetOnWorkBegin(TWorkBeginEvent value);
  const TWorkEndEvent& OnWorkEnd() const;
  void SetOnWorkEnd(TWorkEndEvent value);
  const TRefreshListingEvent& OnRefreshListing() const;
  void SetOnRefreshListing(TRefreshListingEvent value);
  const TExceptionEvent& OnException() const;
  void SetOnException(TExceptionEvent value);
  const TTransferEndEvent& OnTransferEnd() const;
  void SetOnTransferEnd(TTransferEndEvent value);

  struct TShared;  // state shared with the running tasks; defined in the source

private:
  std::shared_ptr<TShared> FShared;
};

}  // namespace kavro
