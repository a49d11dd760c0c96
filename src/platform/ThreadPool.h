#pragma once
// Background threads for server operations.
//
// TThreadPool runs submitted jobs on threads it starts on demand: a job never
// waits for a free thread, so the number of threads equals the number of jobs
// running at the same time. Limits live one level up, in TTaskQueue: every
// queue feeds the pool with at most its own number of jobs at a time. That
// keeps one kind of work (a long row of file copies, each holding a server
// connection) from starving another (navigation on the control connection),
// and keeps the number of connections per server bounded.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace kavro {

class TThreadPool {
public:
  TThreadPool();
  // Discards jobs that have not started and joins every thread, waiting for
  // the jobs that run.
  ~TThreadPool();
  TThreadPool(const TThreadPool&) = delete;
  TThreadPool& operator=(const TThreadPool&) = delete;

  // The process-wide pool, created on first use and joined at program end.
  static TThreadPool& Default();

  // Any thread. Runs job on an idle thread or on a new one. A job must not
  // throw; one that does is stopped at the thread boundary and ignored.
  // After destruction has begun, the job is discarded (destroyed unrun) and
  // the result is false.
  bool Submit(std::function<void()> job);

  // Threads that exist (idle or busy); for tests and diagnostics.
  size_t ThreadCount() const;

private:
  void Run();

  mutable std::mutex FLock;
  std::condition_variable FWake;
  std::deque<std::function<void()>> FJobs;  // guarded by FLock
  std::vector<std::thread> FThreads;        // guarded by FLock
  size_t FIdle = 0;                         // guarded by FLock
  bool FStopping = false;                   // guarded by FLock
};

// A queue of tasks that runs at most MaxRunning of them at a time on a pool,
// in the order they were queued. Tasks are ordinary callables; a task that
// throws is stopped at the queue boundary. The queue's state is shared with
// the jobs it gave to the pool, so destroying the queue while tasks run is
// safe: queued tasks are discarded and running ones finish on their own.
class TTaskQueue {
public:
  explicit TTaskQueue(size_t maxRunning = 1, TThreadPool& pool = TThreadPool::Default());
  ~TTaskQueue();
  TTaskQueue(const TTaskQueue&) = delete;
  TTaskQueue& operator=(const TTaskQueue&) = delete;

  // Any thread. Returns false (and destroys the task unrun) after Close.
  bool Submit(std::function<void()> task);

  // Any thread. Raising the limit starts waiting tasks at once; lowering it
  // lets running tasks finish. A limit of 0 is taken as 1.
  void SetMaxRunning(size_t maxRunning);
  size_t MaxRunning() const;

  // Number of tasks started and not yet finished.
  size_t Running() const;
  // Number of tasks waiting for their turn.
  size_t Waiting() const;

  // Discards the waiting tasks (destroying them unrun); new ones are taken.
  void Clear();
  // Discards the waiting tasks (destroying them unrun) and refuses new ones.
  void Close();
  // Blocks until no task of this queue runs or waits. Not from a task of this
  // queue.
  void WaitIdle() const;

private:
  struct TState;
  static void Pump(const std::shared_ptr<TState>& state);
  std::shared_ptr<TState> FState;
};

}  // namespace kavro
