// The threads the library starts beside its caller's for one piece of
// work (a listing read ahead, small files copied ahead), all under one
// discipline, as the library runs inside programs it does not own:
//
// - Start: a thread that cannot start (no memory, no thread left) leaves
//   the pool smaller, and nothing the start throws escapes it. Each thread
//   starts with the asynchronous signals blocked, so that the host's
//   handlers of those run on the host's own threads, while a fault of the
//   thread itself (SIGSEGV, SIGBUS, SIGFPE, SIGILL, ...) still reaches
//   whatever the host installed for it.
// - Stop: Stop(), or the pool's end, tells the workers to stop, wakes
//   every wait of theirs and of the owner through the owner's `wake`, and
//   joins every thread, on every path.
// - Failure: whatever a worker throws is caught on its own thread and
//   kept; the pool stops, the owner's waits are woken, and the owner's
//   thread rethrows it (RethrowFailure), where it ends the call as the
//   same failure on that thread would: memory that runs out on a worker
//   ends the transfer with the result for memory, not the host's process.
//
// The owner keeps its own queue, lock and condition variables; its waits
// also end once stopping() is true.
#pragma once

#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <thread>
#include <vector>

namespace qel::posix {

class WorkerPool {
 public:
  // What each thread runs, with its number from 0: until it is done, or
  // soon after stopping() turns true.
  using Body = std::function<void(unsigned slot)>;
  // Wakes every wait of the owner and of its workers; it must not throw.
  // Any lock it takes must not be held where the pool is stopped.
  using Wake = std::function<void()>;

  explicit WorkerPool(Wake wake) : wake_(std::move(wake)) {}
  // Stops and joins the workers.
  ~WorkerPool() { Stop(); }
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Starts up to `count` threads that run `body` (once per pool); how many
  // started, which may be none.
  unsigned Start(unsigned count, Body body) noexcept;
  // Tells the workers to stop, wakes them and joins them. Idempotent.
  void Stop() noexcept;

  bool stopping() const noexcept { return stopping_.load(std::memory_order_relaxed); }
  bool failed() const noexcept { return failed_.load(std::memory_order_acquire); }
  // On the owner's thread: throws what a worker threw, where one did.
  void RethrowFailure() const;

  // Threads worth running here beside the caller's, at most `most`: 0 where
  // no second thread can run. Read from the processors this process may
  // use, which a container or a taskset may hold to fewer than the machine
  // has.
  static unsigned ThreadsBeside(unsigned most);

  // Waits a short while, spinning, for `ready` to turn true: a sleeping
  // thread takes long to wake on a virtual machine, so a wait for what
  // comes soon is cheaper awake. True where it did.
  static bool SpinUntil(const std::atomic<bool>& ready, std::chrono::microseconds atMost);

 private:
  void Run(unsigned slot) noexcept;
  void Fail(std::exception_ptr failure) noexcept;

  const Wake wake_;
  Body body_;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> claimed_{false};  // a failure is being kept
  std::atomic<bool> failed_{false};   // failure_ is kept
  std::exception_ptr failure_;
  std::vector<std::thread> threads_;
};

}  // namespace qel::posix
