#include "worker/FileTransferWorker.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "core/TransferPaths.h"
#include "platform/Exception.h"
#include "platform/Format.h"
#include "worker/WorkerTexts.h"

namespace kavro {

namespace {

using TClock = std::chrono::steady_clock;

// Coalescing of one transfer's work events. Touched only by the thread that
// runs that transfer.
struct TWorkThrottle {
  TClock::time_point LastDelivered;
  bool Pending = false;
  int64_t PendingCount = 0;
  TWorkMode PendingMode = wmRead;
};

}  // namespace

struct TFileTransferWorker::TShared : std::enable_shared_from_this<TShared> {
  TShared(TFileTransferClass fileTransferClass, TFileTransferSettings* settings, TProxySettings* proxy,
          TLogger* logger, std::shared_ptr<IUiDispatcher> ui, TThreadPool& pool, TObject* owner)
      : FileTransferClass(std::move(fileTransferClass)),
        Settings(settings),
        Proxy(proxy),
        Logger(logger),
        Owner(owner),
        HandOver(std::move(ui)),
        ControlQueue(1, pool),
        CopyQueue(DefaultMaxParallelTransfers, pool),
        OperationQueue(1, pool) {}

  // Set once at construction.
  const TFileTransferClass FileTransferClass;
  TFileTransferSettings* const Settings;
  TProxySettings* const Proxy;
  TLogger* const Logger;
  // The worker: sender of failures that happen before a transfer object
  // exists. Only handed to receivers, which run only while the worker lives
  // (its destructor closes HandOver first).
  TObject* const Owner;

  THandOver HandOver;
  TTaskQueue ControlQueue;
  TTaskQueue CopyQueue;
  TTaskQueue OperationQueue;
  std::atomic<int64_t> WorkIntervalMs{DefaultWorkEventInterval.count()};

  // Receivers: written on the user-interface thread, read there and (only to
  // test whether one is assigned) on pool threads; guarded by EventsLock.
  mutable std::mutex EventsLock;
  TNotifyEvent OnConnect;
  TNotifyEvent OnDisconnect;
  TWorkEvent OnWork;
  TWorkBeginEvent OnWorkBegin;
  TWorkEndEvent OnWorkEnd;
  TRefreshListingEvent OnRefreshListing;
  TExceptionEvent OnException;
  TTransferEndEvent OnTransferEnd;

  // Guarded by StateLock: written by tasks, read by any thread.
  mutable std::mutex StateLock;
  std::condition_variable TasksDone;
  size_t Tasks = 0;                   // submitted and not yet finished or discarded
  bool Detached = false;              // the worker is being destroyed: no new tasks
  std::string ControlDir;             // the control transfer's Dir after its last task
  std::vector<std::string> ListingNames;  // names in its listing after its last task
  std::vector<TFileTransfer*> Running;    // transfers that exist and may raise events
  bool ListQueued = false;                // a List task waits in ControlQueue, not yet started

  // Serialises every use of the control transfer. Declared last: it is
  // destroyed first, while everything its events use still exists.
  std::mutex ControlTransCritSect;
  std::unique_ptr<TFileTransfer> ControlTrans;

  // ---------------------------------------------------------------------
  // Tasks

  // Keeps the count of a task; destroyed with the task, whether it ran or
  // was discarded.
  struct TTaskToken {
    explicit TTaskToken(std::shared_ptr<TShared> shared) : Shared(std::move(shared)) {}
    TTaskToken(const TTaskToken&) = delete;
    TTaskToken& operator=(const TTaskToken&) = delete;
    const std::shared_ptr<TShared> Shared;
    ~TTaskToken() {
      bool idle;
      {
        std::lock_guard<std::mutex> lock(Shared->StateLock);
        idle = --Shared->Tasks == 0;
        Shared->TasksDone.notify_all();
      }
      // A loop on the user-interface thread that waits for Idle() (the
      // command-line client) looks again now, not at its next poll: the
      // last events of a task arrive before its token goes.
      if (idle && !Shared->HandOver.IsClosed()) {
        try {
          Shared->HandOver.Dispatcher().Post([] {});
        } catch (...) {
          // Only a wake-up; the loop's poll still finds the worker idle.
        }
      }
    }
  };

  void Submit(TTaskQueue& queue, std::function<void(TShared&)> body) {
    auto token = std::make_shared<TTaskToken>(shared_from_this());  // counted from here on
    {
      std::lock_guard<std::mutex> lock(StateLock);
      ++Tasks;
      if (Detached) return;  // the token is dropped here and uncounts itself
    }
    queue.Submit([token, body = std::move(body)] {
      TShared& s = *token->Shared;
      try {
        body(s);
      } catch (const std::exception& e) {
        // Only a receiver that threw on the user-interface thread gets here.
        s.Log(Format("[%s] %s", ExceptionClassName(e), e.what()));
      } catch (...) {
        s.Log(texts::kUnknownBackgroundError);
      }
    });
  }

  void Log(const std::string& line) {
    if (Logger) Logger->Add(line);
  }

  // ---------------------------------------------------------------------
  // Events

  // Hands the receiver of the event to the user-interface thread and waits.
  // No hand-over when none is assigned.
  template <class TEvent, class... TArgs>
  void Raise(TEvent TShared::*event, TArgs&&... args) {
    {
      std::lock_guard<std::mutex> lock(EventsLock);
      if (!(this->*event)) return;
    }
    HandOver.Invoke([&] {
      TEvent receiver;
      {
        std::lock_guard<std::mutex> lock(EventsLock);
        receiver = this->*event;  // a copy: the receiver may reassign the event
      }
      if (receiver) receiver(std::forward<TArgs>(args)...);
    });
  }

  void DoException(TObject* sender, const std::exception& e) { Raise(&TShared::OnException, sender, e); }

  // Runs op and reports any failure with sender.
  template <class TOp>
  void Guarded(TObject* sender, TOp&& op) {
    try {
      op();
    } catch (const std::exception& e) {
      DoException(sender, e);
    } catch (...) {
      DoException(sender, Exception(texts::kUnknownBackgroundError));
    }
  }

  void DoWorkBegin(TWorkThrottle& throttle, TObject* sender, TWorkMode mode, int64_t max) {
    throttle.Pending = false;
    throttle.LastDelivered = TClock::now();
    Raise(&TShared::OnWorkBegin, sender, mode, max);
  }

  void DoWork(TWorkThrottle& throttle, TObject* sender, TWorkMode mode, int64_t count) {
    // Handing every chunk to the user-interface thread would make the copy
    // as slow as the display; the queue needs a few updates a second.
    const auto interval = std::chrono::milliseconds(WorkIntervalMs.load());
    const auto now = TClock::now();
    if (interval.count() > 0 && now - throttle.LastDelivered < interval) {
      throttle.Pending = true;
      throttle.PendingCount = count;
      throttle.PendingMode = mode;
      return;
    }
    throttle.Pending = false;
    throttle.LastDelivered = now;
    Raise(&TShared::OnWork, sender, mode, count);
  }

  void DoWorkEnd(TWorkThrottle& throttle, TObject* sender, TWorkMode mode) {
    if (throttle.Pending) {
      throttle.Pending = false;
      Raise(&TShared::OnWork, sender, throttle.PendingMode, throttle.PendingCount);
    }
    Raise(&TShared::OnWorkEnd, sender, mode);
  }

  // On the reporting transfer's thread. An upload or deletion in the folder
  // on screen makes that folder's listing stale: list it again, after the
  // receiver has seen the transfer end.
  void TransferEnd(const std::string& destDir, bool isDownload) {
    const bool relist = !isDownload && GetControlDir() == destDir;
    Raise(&TShared::OnTransferEnd, destDir, isDownload);
    if (relist) StartList();
  }

  // ---------------------------------------------------------------------
  // Transfer objects

  std::unique_ptr<TFileTransfer> CreateTransfer() {
    std::unique_ptr<TFileTransfer> t = FileTransferClass.Create();
    t->SetSettings(Settings);
    t->SetProxy(Proxy);
    t->SetLogger(Logger);
    auto throttle = std::make_shared<TWorkThrottle>();
    TShared* self = this;  // the transfer never outlives this state
    t->SetOnWorkBegin([self, throttle](TObject* sender, TWorkMode mode, int64_t max) {
      self->DoWorkBegin(*throttle, sender, mode, max);
    });
    t->SetOnWork([self, throttle](TObject* sender, TWorkMode mode, int64_t count) {
      self->DoWork(*throttle, sender, mode, count);
    });
    t->SetOnWorkEnd([self, throttle](TObject* sender, TWorkMode mode) { self->DoWorkEnd(*throttle, sender, mode); });
    t->SetOnTransferEnd([self](const std::string& destDir, bool isDownload) { self->TransferEnd(destDir, isDownload); });
    return t;
  }

  void Register(TFileTransfer* t) {
    std::lock_guard<std::mutex> lock(StateLock);
    Running.push_back(t);
    // A task that got past the destructor's cancel sweep stops as well.
    if (Detached) t->Cancel();
  }

  bool IsDetached() const {
    std::lock_guard<std::mutex> lock(StateLock);
    return Detached;
  }

  void Unregister(TFileTransfer* t) {
    std::lock_guard<std::mutex> lock(StateLock);
    Running.erase(std::remove(Running.begin(), Running.end(), t), Running.end());
  }

  // Removes a fresh transfer from the registry before it is freed, on every
  // path, so the queue display never reaches a freed object.
  struct TRegistration {
    TShared& Shared;
    TFileTransfer* Transfer;
    TRegistration(TShared& s, TFileTransfer* t) : Shared(s), Transfer(t) { Shared.Register(t); }
    ~TRegistration() { Shared.Unregister(Transfer); }
  };

  // Fresh-transfer task: connect a new object, place it in the control
  // transfer's folder, run op, free it (which disconnects it). Failures are
  // reported with the object as sender and end only this task.
  void RunFresh(const std::function<void(TFileTransfer&)>& op) {
    if (IsDetached()) return;  // the worker is going away: do not start a copy
    std::unique_ptr<TFileTransfer> t;
    Guarded(Owner, [&] { t = CreateTransfer(); });
    if (!t) return;
    {
      TRegistration registration(*this, t.get());
      Guarded(t.get(), [&] {
        t->Connect();
        t->SetDir(GetControlDir());
        op(*t);
      });
    }
    t.reset();
  }

  // ---------------------------------------------------------------------
  // The control transfer (callers hold ControlTransCritSect)

  bool ControlConnected() {
    try {
      return ControlTrans->Connected();
    } catch (...) {
      return false;  // a probe that fails means no usable connection
    }
  }

  // Copies what other threads read of the control transfer: its folder for
  // fresh transfers and TransferEnd, its listing's names for ExistsFile.
  void UpdateSnapshot() {
    std::string dir;
    std::vector<std::string> names;
    try {
      dir = ControlTrans->Dir();
      TFileListItems& listing = ControlTrans->DirListing();
      names.reserve(static_cast<size_t>(listing.Count()));
      for (const TFileListItem& item : listing) names.push_back(item.FileName());
    } catch (...) {
      return;  // keep the previous copy
    }
    std::lock_guard<std::mutex> lock(StateLock);
    ControlDir = std::move(dir);
    ListingNames = std::move(names);
  }

  std::string GetControlDir() const {
    std::lock_guard<std::mutex> lock(StateLock);
    return ControlDir;
  }

  // A List task that has not started yet lists whatever has changed by the
  // time it runs, so a second one behind it would only repeat it. Without
  // this, every file of a large upload or deletion in the folder on screen
  // queues its own listing, and a folder change waits behind all of them.
  void StartList() {
    {
      std::lock_guard<std::mutex> lock(StateLock);
      if (ListQueued) return;
      ListQueued = true;
    }
    Submit(ControlQueue, [](TShared& s) { s.ListTask(); });
  }

  void ListTask() {
    {
      // From here on a change needs a listing of its own.
      std::lock_guard<std::mutex> lock(StateLock);
      ListQueued = false;
    }
    std::lock_guard<std::mutex> lock(ControlTransCritSect);
    TFileTransfer* t = ControlTrans.get();
    Guarded(t, [&] {
      t->List();
      UpdateSnapshot();
      // Handed over while the lock is held: the listing belongs to the
      // control transfer and must not change while the receiver reads it.
      // ExistsFile does not take this lock, so the user-interface thread
      // never waits for it.
      Raise(&TShared::OnRefreshListing, static_cast<TObject*>(t), t->Dir(), t->DirListing());
    });
  }
};

// ---------------------------------------------------------------------------

TFileTransferWorker::TFileTransferWorker(TFileTransferClass fileTransferClass,
                                         TFileTransferSettings* fileTransferSettings,
                                         TProxySettings* proxySettings, TLogger* logger,
                                         std::shared_ptr<IUiDispatcher> ui, TThreadPool& pool)
    : FShared(std::make_shared<TShared>(std::move(fileTransferClass), fileTransferSettings, proxySettings,
                                        logger, std::move(ui), pool, this)) {
  FShared->ControlTrans = FShared->CreateTransfer();
  FShared->Register(FShared->ControlTrans.get());
}

TFileTransferWorker::~TFileTransferWorker() {
  TShared& s = *FShared;
  // From here on no receiver runs; tasks waiting for one are released.
  s.HandOver.Close();
  {
    std::lock_guard<std::mutex> lock(s.StateLock);
    s.Detached = true;
  }
  s.ControlQueue.Close();
  s.CopyQueue.Close();
  s.OperationQueue.Close();
  {
    std::lock_guard<std::mutex> lock(s.StateLock);
    for (TFileTransfer* t : s.Running) t->Cancel();
  }
  if (s.HandOver.RunningOnCurrentThread()) return;  // destroyed from a receiver: see the header

  {
    std::unique_lock<std::mutex> lock(s.StateLock);
    s.TasksDone.wait(lock, [&] { return s.Tasks == 0; });
  }
  std::unique_ptr<TFileTransfer> control;
  {
    std::lock_guard<std::mutex> lock(s.ControlTransCritSect);
    control = std::move(s.ControlTrans);
  }
  s.Unregister(control.get());
  control.reset();  // disconnects
}

void TFileTransferWorker::Connect() {
  FShared->Submit(FShared->ControlQueue, [](TShared& s) {
    {
      std::lock_guard<std::mutex> lock(s.ControlTransCritSect);
      // Tested under the lock (not before it), so two queued Connects
      // cannot both find the transfer unconnected.
      if (s.ControlConnected()) return;
      TFileTransfer* t = s.ControlTrans.get();
      s.Guarded(t, [&] { t->Connect(); });
      s.UpdateSnapshot();
    }
    s.Raise(&TShared::OnConnect, static_cast<TObject*>(s.ControlTrans.get()));
  });
}

void TFileTransferWorker::Disconnect() {
  FShared->Submit(FShared->ControlQueue, [](TShared& s) {
    {
      std::lock_guard<std::mutex> lock(s.ControlTransCritSect);
      if (!s.ControlConnected()) return;
      TFileTransfer* t = s.ControlTrans.get();
      s.Guarded(t, [&] { t->Disconnect(); });
      s.UpdateSnapshot();
    }
    s.Raise(&TShared::OnDisconnect, static_cast<TObject*>(s.ControlTrans.get()));
  });
}

void TFileTransferWorker::List() { FShared->StartList(); }

void TFileTransferWorker::ChangeDir(const std::string& dir) {
  FShared->Submit(FShared->ControlQueue, [dir](TShared& s) {
    {
      std::lock_guard<std::mutex> lock(s.ControlTransCritSect);
      TFileTransfer* t = s.ControlTrans.get();
      s.Guarded(t, [&] { t->ChangeDir(dir); });
      s.UpdateSnapshot();
    }
    s.StartList();
  });
}

void TFileTransferWorker::MkDir(const std::string& dir) {
  FShared->Submit(FShared->OperationQueue, [dir](TShared& s) {
    s.RunFresh([&](TFileTransfer& t) {
      t.MkDir(dir);
      s.StartList();
    });
  });
}

void TFileTransferWorker::DeleteFile(const std::string& filename) { DeleteFiles({filename}); }

void TFileTransferWorker::DeleteFiles(const std::vector<std::string>& filenames) {
  FShared->Submit(FShared->OperationQueue, [filenames](TShared& s) {
    s.RunFresh([&](TFileTransfer& t) {
      for (const std::string& name : filenames) t.DeleteFile(name);
    });
  });
}

void TFileTransferWorker::RemoveDir(const std::string& dir) {
  FShared->Submit(FShared->OperationQueue, [dir](TShared& s) {
    s.RunFresh([&](TFileTransfer& t) { t.RemoveDir(dir); });
  });
}

void TFileTransferWorker::Get(const std::string& sourceDir, const std::string& destDir) {
  FShared->Submit(FShared->CopyQueue, [sourceDir, destDir](TShared& s) {
    s.RunFresh([&](TFileTransfer& t) { t.Get(sourceDir, destDir); });
  });
}

void TFileTransferWorker::Get(const std::string& sourceFile, const std::string& destFile, bool canOverwrite,
                              bool resume) {
  FShared->Submit(FShared->CopyQueue, [sourceFile, destFile, canOverwrite, resume](TShared& s) {
    s.RunFresh([&](TFileTransfer& t) { t.Get(sourceFile, destFile, canOverwrite, resume); });
  });
}

void TFileTransferWorker::Put(const std::string& sourceDir) {
  FShared->Submit(FShared->CopyQueue, [sourceDir](TShared& s) {
    s.RunFresh([&](TFileTransfer& t) { t.Put(sourceDir); });
  });
}

void TFileTransferWorker::Put(const std::string& sourceFile, const std::string& destFile, bool append,
                              int64_t startPos) {
  FShared->Submit(FShared->CopyQueue, [sourceFile, destFile, append, startPos](TShared& s) {
    s.RunFresh([&](TFileTransfer& t) { t.Put(sourceFile, destFile, append, startPos); });
  });
}

bool TFileTransferWorker::ExistsFile(const std::string& filename) const {
  std::lock_guard<std::mutex> lock(FShared->StateLock);
  for (const std::string& name : FShared->ListingNames)
    if (SameTextAscii(name, filename)) return true;
  return false;
}

bool TFileTransferWorker::QueryTransfer(const TObject* sender, TTransferStatus& status) const {
  std::lock_guard<std::mutex> lock(FShared->StateLock);
  for (TFileTransfer* t : FShared->Running) {
    if (static_cast<const TObject*>(t) != sender) continue;
    status.CurrentFile = t->CurrentFile();
    status.CurrentFileSize = t->CurrentFileSize();
    status.TransferedSize = t->TransferedSize();
    status.TransferSpeed = t->TransferSpeed();
    status.TransferRemainingTime = t->TransferRemainingTime();
    status.Canceled = t->Canceled();
    return true;
  }
  return false;
}

bool TFileTransferWorker::CancelTransfer(const TObject* sender) {
  std::lock_guard<std::mutex> lock(FShared->StateLock);
  for (TFileTransfer* t : FShared->Running) {
    if (static_cast<const TObject*>(t) != sender || t == FShared->ControlTrans.get()) continue;
    t->Cancel();
    return true;
  }
  return false;
}

void TFileTransferWorker::CancelAll() {
  FShared->CopyQueue.Clear();
  FShared->OperationQueue.Clear();
  std::lock_guard<std::mutex> lock(FShared->StateLock);
  for (TFileTransfer* t : FShared->Running)
    if (t != FShared->ControlTrans.get()) t->Cancel();
}

void TFileTransferWorker::SetMaxParallelTransfers(size_t value) { FShared->CopyQueue.SetMaxRunning(value); }

size_t TFileTransferWorker::MaxParallelTransfers() const { return FShared->CopyQueue.MaxRunning(); }

void TFileTransferWorker::SetWorkEventInterval(std::chrono::milliseconds value) {
  FShared->WorkIntervalMs.store(std::max<int64_t>(0, value.count()));
}

bool TFileTransferWorker::Idle() const {
  std::lock_guard<std::mutex> lock(FShared->StateLock);
  return FShared->Tasks == 0;
}

std::string TFileTransferWorker::Dir() const { return FShared->GetControlDir(); }

// Event properties -------------------------------------------------------------

#define KAVRO_WORKER_EVENT(Name, Type)                                     \
  const Type& TFileTransferWorker::Name() const {                          \
    std::lock_guard<std::mutex> lock(FShared->EventsLock);                 \
    return FShared->Name;                                                  \
  }                                                                        \
  void TFileTransferWorker::Set##Name(Type value) {                        \
    std::lock_guard<std::mutex> lock(FShared->EventsLock);                 \
    FShared->Name = std::move(value);                                      \
  }

KAVRO_WORKER_EVENT(OnConnect, TNotifyEvent)
KAVRO_WORKER_EVENT(OnDisconnect, TNotifyEvent)
KAVRO_WORKER_EVENT(OnWork, TWorkEvent)
KAVRO_WORKER_EVENT(OnWorkBegin, TWorkBeginEvent)
KAVRO_WORKER_EVENT(OnWorkEnd, TWorkEndEvent)
KAVRO_WORKER_EVENT(OnRefreshListing, TRefreshListingEvent)
KAVRO_WORKER_EVENT(OnException, TExceptionEvent)
KAVRO_WORKER_EVENT(OnTransferEnd, TTransferEndEvent)

#undef KAVRO_WORKER_EVENT

}  // namespace kavro
