#include "platform/UiDispatcher.h"

#include <algorithm>
#include <exception>
#include <utility>
#include <vector>

namespace kavro {

namespace {
enum class TCallStatus { Pending, Running, Done, NotRun };
}

// Shared by the hand-over object and every call in flight, because a queued
// call may reach the UI thread after the owner has closed the gate.
struct THandOver::TState {
  struct TCall {
    const std::function<void()>* Fn = nullptr;  // valid while Status is Pending or Running
    TCallStatus Status = TCallStatus::Pending;
    std::exception_ptr Error;
  };

  mutable std::mutex Lock;
  std::condition_variable Changed;
  bool Closed = false;                               // guarded by Lock
  std::vector<std::shared_ptr<TCall>> Pending;       // guarded by Lock
  std::vector<std::thread::id> RunningOn;            // guarded by Lock

  void Finish(const std::shared_ptr<TCall>& call, TCallStatus status) {
    {
      std::lock_guard<std::mutex> lock(Lock);
      if (call->Status == TCallStatus::Pending || call->Status == TCallStatus::Running)
        call->Status = status;
    }
    Changed.notify_all();
  }

  // Runs the call on the current thread unless it was abandoned meanwhile.
  void Run(const std::shared_ptr<TCall>& call) {
    const std::function<void()>* fn;
    {
      std::lock_guard<std::mutex> lock(Lock);
      if (call->Status != TCallStatus::Pending) return;
      call->Status = TCallStatus::Running;
      RunningOn.push_back(std::this_thread::get_id());
      fn = call->Fn;
    }
    std::exception_ptr error;
    try {
      (*fn)();
    } catch (...) {
      error = std::current_exception();
    }
    // The error leaves this thread completely (moved under the lock), so the
    // waiting thread is the only one that ever touches the exception again.
    {
      std::lock_guard<std::mutex> lock(Lock);
      RunningOn.erase(std::find(RunningOn.begin(), RunningOn.end(), std::this_thread::get_id()));
      call->Error = std::move(error);
      call->Status = TCallStatus::Done;
    }
    Changed.notify_all();
  }
};

namespace {
// Travels inside the posted callable. When the dispatcher destroys the
// callable without running it, the waiting thread is released.
struct TPostedCall {
  std::shared_ptr<THandOver::TState> State;
  std::shared_ptr<THandOver::TState::TCall> Call;
  ~TPostedCall() {
    if (State) State->Finish(Call, TCallStatus::NotRun);
  }
};
}  // namespace

THandOver::THandOver(std::shared_ptr<IUiDispatcher> dispatcher)
    : FDispatcher(std::move(dispatcher)), FState(std::make_shared<TState>()) {}

THandOver::~THandOver() { Close(); }

bool THandOver::Invoke(const std::function<void()>& fn) {
  auto call = std::make_shared<TState::TCall>();
  call->Fn = &fn;
  {
    std::lock_guard<std::mutex> lock(FState->Lock);
    if (FState->Closed) return false;
    FState->Pending.push_back(call);
  }
  if (FDispatcher->IsUiThread()) {
    FState->Run(call);
  } else {
    auto posted = std::make_shared<TPostedCall>();  // built in place: its destructor has an effect
    posted->State = FState;
    posted->Call = call;
    FDispatcher->Post([posted] { posted->State->Run(posted->Call); });
    // A refused call was destroyed inside Post, which marked it NotRun.
  }
  TCallStatus status;
  std::exception_ptr error;
  {
    std::unique_lock<std::mutex> lock(FState->Lock);
    FState->Changed.wait(lock, [&] {
      return call->Status == TCallStatus::Done || call->Status == TCallStatus::NotRun;
    });
    FState->Pending.erase(std::find(FState->Pending.begin(), FState->Pending.end(), call));
    status = call->Status;
    // Moved, not copied: the exception is then released on this thread only.
    error = std::move(call->Error);
    call->Fn = nullptr;
  }
  if (error) std::rethrow_exception(error);
  return status == TCallStatus::Done;
}

void THandOver::Close() {
  {
    std::lock_guard<std::mutex> lock(FState->Lock);
    FState->Closed = true;
    for (auto& call : FState->Pending)
      if (call->Status == TCallStatus::Pending) call->Status = TCallStatus::NotRun;
  }
  FState->Changed.notify_all();
}

bool THandOver::IsClosed() const {
  std::lock_guard<std::mutex> lock(FState->Lock);
  return FState->Closed;
}

bool THandOver::RunningOnCurrentThread() const {
  std::lock_guard<std::mutex> lock(FState->Lock);
  return std::find(FState->RunningOn.begin(), FState->RunningOn.end(), std::this_thread::get_id()) !=
         FState->RunningOn.end();
}

// ---------------------------------------------------------------------------

TEventLoopDispatcher::TEventLoopDispatcher() : FUiThread(std::this_thread::get_id()) {}

TEventLoopDispatcher::~TEventLoopDispatcher() { Stop(); }

bool TEventLoopDispatcher::IsUiThread() const { return std::this_thread::get_id() == FUiThread; }

bool TEventLoopDispatcher::Post(std::function<void()> call) {
  {
    std::lock_guard<std::mutex> lock(FLock);
    if (!FStopped) {
      FCalls.push_back(std::move(call));
      call = nullptr;
    }
  }
  if (call) {
    call = nullptr;  // refused: destroyed unrun, outside the lock
    return false;
  }
  FWake.notify_all();
  return true;
}

size_t TEventLoopDispatcher::ProcessEvents() {
  size_t count = 0;
  for (;;) {
    std::function<void()> call;
    {
      std::lock_guard<std::mutex> lock(FLock);
      if (FCalls.empty()) return count;
      call = std::move(FCalls.front());
      FCalls.pop_front();
    }
    call();
    ++count;
  }
}

bool TEventLoopDispatcher::RunUntil(const std::function<bool()>& done,
                                    std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    ProcessEvents();
    if (done()) return true;
    std::unique_lock<std::mutex> lock(FLock);
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // The predicate may depend on state that changes without a posted call,
    // so wake at least every 10 ms to test it again.
    FWake.wait_until(lock, std::min(deadline, std::chrono::steady_clock::now() +
                                                  std::chrono::milliseconds(10)),
                     [this] { return !FCalls.empty() || FStopped; });
  }
}

void TEventLoopDispatcher::Stop() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard<std::mutex> lock(FLock);
    FStopped = true;
    dropped.swap(FCalls);
  }
  FWake.notify_all();
  dropped.clear();  // releases the threads waiting for these calls
}

// ---------------------------------------------------------------------------

bool TInlineDispatcher::Post(std::function<void()> call) {
  {
    std::lock_guard<std::mutex> lock(FLock);
    if (FStopped) return false;
  }
  std::lock_guard<std::recursive_mutex> run(FRunLock);
  call();
  return true;
}

void TInlineDispatcher::Stop() {
  std::lock_guard<std::mutex> lock(FLock);
  FStopped = true;
}

}  // namespace kavro
