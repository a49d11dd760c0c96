#pragma once
// The hand-over of calls to the user-interface thread.
//
// Background tasks never touch the user interface themselves: they give the
// call to an IUiDispatcher, which runs it on the UI thread, and wait until it
// has returned (THandOver). The GUI implements the dispatcher with its
// toolkit's queued invocation; the command-line client and the tests use
// TEventLoopDispatcher (a plain loop on a thread of the caller's choice) or
// TInlineDispatcher (runs each call at once, one at a time).

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace kavro {

class IUiDispatcher {
public:
  virtual ~IUiDispatcher() = default;

  // Whether the calling thread is the UI thread, where a call may run
  // directly instead of being queued.
  virtual bool IsUiThread() const = 0;

  // Any thread. Queues call to run on the UI thread (or runs it at once, for
  // a dispatcher without a loop). Returns false when the dispatcher runs no
  // more calls; the call is then destroyed unrun. An accepted call that the
  // dispatcher never runs (its loop ended) must be destroyed unrun as well:
  // THandOver relies on that to release the waiting thread.
  virtual bool Post(std::function<void()> call) = 0;
};

// Blocking hand-over through a dispatcher, with a gate that its owner can
// close. The owner (an object whose receivers the calls reach) closes the
// gate before it goes away: waiting threads whose call has not started are
// released, their calls never run, and later hand-overs return at once. That
// way nothing reaches receivers that no longer exist, and nobody waits for a
// UI thread that is busy destroying the owner.
class THandOver {
public:
  explicit THandOver(std::shared_ptr<IUiDispatcher> dispatcher);
  ~THandOver();  // closes the gate
  THandOver(const THandOver&) = delete;
  THandOver& operator=(const THandOver&) = delete;

  // Any thread. Runs call on the UI thread and waits until it has returned;
  // on the UI thread itself it runs directly. Returns true when the call ran,
  // false when it did not (gate closed, call abandoned by Close, or dropped by
  // the dispatcher). An exception thrown by the call is rethrown here, on the
  // calling thread.
  bool Invoke(const std::function<void()>& call);

  // Any thread, usually the UI thread. Closes the gate (see above). Calls that
  // are running at that moment finish normally.
  void Close();
  bool IsClosed() const;

  // Whether a call of this hand-over runs on the calling thread right now,
  // i.e. whether the caller is inside a receiver it reached.
  bool RunningOnCurrentThread() const;

  IUiDispatcher& Dispatcher() const { return *FDispatcher; }

  struct TState;  // shared with the calls in flight; defined in the source

private:
  std::shared_ptr<IUiDispatcher> FDispatcher;
  std::shared_ptr<TState> FState;
};

// A loop that runs posted calls on one thread, the UI thread of the
// command-line client and of the tests. The thread that constructs it is its
// UI thread; that thread drives it with ProcessEvents or RunUntil.
class TEventLoopDispatcher : public IUiDispatcher {
public:
  TEventLoopDispatcher();
  // Stops the loop: pending calls are destroyed unrun.
  ~TEventLoopDispatcher() override;

  bool IsUiThread() const override;
  bool Post(std::function<void()> call) override;

  // UI thread. Runs the calls queued now, and those they queue, until the
  // queue is empty. Returns how many ran.
  size_t ProcessEvents();
  // UI thread. Runs calls as they arrive until done() is true (checked after
  // every call and at least every 10 ms) or the timeout has passed. Returns
  // done()'s last value.
  bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);
  // Any thread. Refuses further calls and destroys the pending ones unrun.
  void Stop();

private:
  std::thread::id FUiThread;
  mutable std::mutex FLock;
  std::condition_variable FWake;
  std::deque<std::function<void()>> FCalls;  // guarded by FLock
  bool FStopped = false;                     // guarded by FLock
};

// Runs every posted call at once on the posting thread, one call at a time
// (calls from different threads are serialised, so receivers never run
// concurrently). For a client without an event loop.
class TInlineDispatcher : public IUiDispatcher {
public:
  bool IsUiThread() const override { return false; }
  bool Post(std::function<void()> call) override;
  // Refuses further calls.
  void Stop();

private:
  std::recursive_mutex FRunLock;
  std::mutex FLock;
  bool FStopped = false;  // guarded by FLock
};

}  // namespace kavro
