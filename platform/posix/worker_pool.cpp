#include "platform/posix/worker_pool.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <algorithm>
#include <utility>

#include "platform/posix/kernel_calls.h"

namespace qel::posix {

namespace {

// The signals that a thread's own fault raises on that thread: left open
// on the workers, so that the host's crash handler sees a fault there as
// it would on its own threads (and abort() still ends the process as it
// should).
constexpr int kSynchronousSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT};

// Blocks every asynchronous signal on the calling thread while it lives,
// so that a thread started meanwhile starts with them blocked, before it
// could take one.
class AsynchronousSignalsBlocked {
 public:
  AsynchronousSignalsBlocked() {
    sigset_t blocked;
    sigfillset(&blocked);
    for (const int signal : kSynchronousSignals) sigdelset(&blocked, signal);
    pthread_sigmask(SIG_BLOCK, &blocked, &saved_);
  }
  ~AsynchronousSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
  AsynchronousSignalsBlocked(const AsynchronousSignalsBlocked&) = delete;
  AsynchronousSignalsBlocked& operator=(const AsynchronousSignalsBlocked&) = delete;

 private:
  sigset_t saved_;
};

}  // namespace

unsigned WorkerPool::Start(unsigned count, Body body) noexcept {
  if (!threads_.empty() || count == 0) return 0;
  const AsynchronousSignalsBlocked blocked;
  try {
    body_ = std::move(body);
    threads_.reserve(count);
    while (threads_.size() < count) {
      const auto slot = static_cast<unsigned>(threads_.size());
      threads_.emplace_back([this, slot] { Run(slot); });
    }
  } catch (...) {
    // Fewer threads, or none: the owner does the rest of the work itself.
  }
  return static_cast<unsigned>(threads_.size());
}

void WorkerPool::Stop() noexcept {
  stopping_.store(true, std::memory_order_relaxed);
  wake_();
  for (std::thread& thread : threads_) thread.join();
  threads_.clear();
}

void WorkerPool::Run(unsigned slot) noexcept {
  try {
    body_(slot);
  } catch (...) {
    Fail(std::current_exception());
  }
}

void WorkerPool::Fail(std::exception_ptr failure) noexcept {
  if (!claimed_.exchange(true, std::memory_order_relaxed)) {
    failure_ = std::move(failure);
    failed_.store(true, std::memory_order_release);
  }
  stopping_.store(true, std::memory_order_relaxed);
  wake_();
}

void WorkerPool::RethrowFailure() const {
  if (failed()) std::rethrow_exception(failure_);
}

unsigned WorkerPool::ThreadsBeside(unsigned most) {
  cpu_set_t allowed;
  const int threads = kernel.sched_getaffinity(0, sizeof allowed, &allowed) == 0
                          ? CPU_COUNT(&allowed)
                          : static_cast<int>(std::thread::hardware_concurrency());
  return threads > 1 ? std::min(static_cast<unsigned>(threads - 1), most) : 0;
}

bool WorkerPool::SpinUntil(const std::atomic<bool>& ready, std::chrono::microseconds atMost) {
  const auto until = std::chrono::steady_clock::now() + atMost;
  for (unsigned spins = 1; !ready.load(std::memory_order_acquire); ++spins) {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
    if (spins % 64 == 0 && std::chrono::steady_clock::now() > until) return false;
  }
  return true;
}

}  // namespace qel::posix
