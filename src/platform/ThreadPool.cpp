#include "platform/ThreadPool.h"

#include <algorithm>
#include <utility>

namespace kavro {

TThreadPool::TThreadPool() = default;

TThreadPool::~TThreadPool() {
  std::deque<std::function<void()>> discarded;
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> lock(FLock);
    FStopping = true;
    discarded.swap(FJobs);
    threads.swap(FThreads);
  }
  FWake.notify_all();
  // Destroyed outside the lock: a job's captures may submit again (refused).
  discarded.clear();
  for (std::thread& t : threads) t.join();
}

TThreadPool& TThreadPool::Default() {
  static TThreadPool pool;
  return pool;
}

bool TThreadPool::Submit(std::function<void()> job) {
  {
    std::lock_guard<std::mutex> lock(FLock);
    if (!FStopping) {
      FJobs.push_back(std::move(job));
      // Every queued job needs a thread of its own: start one unless enough
      // idle threads are already waiting for the jobs in the queue.
      if (FJobs.size() > FIdle) FThreads.emplace_back([this] { Run(); });
      else FWake.notify_one();
      return true;
    }
  }
  job = nullptr;  // refused: destroyed unrun, outside the lock
  return false;
}

size_t TThreadPool::ThreadCount() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FThreads.size();
}

void TThreadPool::Run() {
  std::unique_lock<std::mutex> lock(FLock);
  for (;;) {
    ++FIdle;
    FWake.wait(lock, [this] { return FStopping || !FJobs.empty(); });
    --FIdle;
    if (FJobs.empty()) return;  // stopping
    std::function<void()> job = std::move(FJobs.front());
    FJobs.pop_front();
    lock.unlock();
    try {
      job();
    } catch (...) {
      // A job's failure must not end the process; its owner reports it.
    }
    job = nullptr;
    lock.lock();
  }
}

// ---------------------------------------------------------------------------

struct TTaskQueue::TState {
  explicit TState(TThreadPool& p, size_t max) : Pool(p), Max(std::max<size_t>(max, 1)) {}
  TThreadPool& Pool;
  mutable std::mutex Lock;
  mutable std::condition_variable Idle;
  std::deque<std::function<void()>> Tasks;  // guarded by Lock
  size_t Max;                               // guarded by Lock
  size_t Running = 0;                       // guarded by Lock
  bool Closed = false;                      // guarded by Lock
};

TTaskQueue::TTaskQueue(size_t maxRunning, TThreadPool& pool)
    : FState(std::make_shared<TState>(pool, maxRunning)) {}

TTaskQueue::~TTaskQueue() { Close(); }

bool TTaskQueue::Submit(std::function<void()> task) {
  {
    std::lock_guard<std::mutex> lock(FState->Lock);
    if (!FState->Closed) {
      FState->Tasks.push_back(std::move(task));
      task = nullptr;
    }
  }
  if (task) return false;  // refused; destroyed here, outside the lock
  Pump(FState);
  return true;
}

void TTaskQueue::Pump(const std::shared_ptr<TState>& state) {
  std::vector<std::function<void()>> start;
  {
    std::lock_guard<std::mutex> lock(state->Lock);
    while (state->Running < state->Max && !state->Tasks.empty()) {
      start.push_back(std::move(state->Tasks.front()));
      state->Tasks.pop_front();
      ++state->Running;
    }
  }
  for (std::function<void()>& task : start) {
    // The job holds the shared state, so it outlives the TTaskQueue object.
    const bool accepted = state->Pool.Submit([state, task = std::move(task)]() mutable {
      try {
        task();
      } catch (...) {
        // The task's owner reports its failures; nothing to do here.
      }
      task = nullptr;  // captures released before the slot is given back
      {
        std::lock_guard<std::mutex> lock(state->Lock);
        --state->Running;
      }
      state->Idle.notify_all();
      Pump(state);
    });
    if (!accepted) {
      // The pool is shutting down (program end): nothing will run any more.
      {
        std::lock_guard<std::mutex> lock(state->Lock);
        --state->Running;
      }
      state->Idle.notify_all();
    }
  }
}

void TTaskQueue::SetMaxRunning(size_t maxRunning) {
  {
    std::lock_guard<std::mutex> lock(FState->Lock);
    FState->Max = std::max<size_t>(maxRunning, 1);
  }
  Pump(FState);
}

size_t TTaskQueue::MaxRunning() const {
  std::lock_guard<std::mutex> lock(FState->Lock);
  return FState->Max;
}

size_t TTaskQueue::Running() const {
  std::lock_guard<std::mutex> lock(FState->Lock);
  return FState->Running;
}

size_t TTaskQueue::Waiting() const {
  std::lock_guard<std::mutex> lock(FState->Lock);
  return FState->Tasks.size();
}

void TTaskQueue::Clear() {
  std::deque<std::function<void()>> discarded;
  {
    std::lock_guard<std::mutex> lock(FState->Lock);
    discarded.swap(FState->Tasks);
  }
  discarded.clear();
  FState->Idle.notify_all();
}

void TTaskQueue::Close() {
  std::deque<std::function<void()>> discarded;
  {
    std::lock_guard<std::mutex> lock(FState->Lock);
    FState->Closed = true;
    discarded.swap(FState->Tasks);
  }
  discarded.clear();
  FState->Idle.notify_all();
}

void TTaskQueue::WaitIdle() const {
  std::unique_lock<std::mutex> lock(FState->Lock);
  FState->Idle.wait(lock, [this] { return FState->Running == 0 && FState->Tasks.empty(); });
}

}  // namespace kavro
