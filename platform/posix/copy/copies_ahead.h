// Small files of a copy request copied ahead, on threads of their own.
//
// A small card file (a picture of a few kilobytes, a sidecar) costs a
// dozen system calls and next to no data, so one thread copying a card of
// them mostly waits for the kernel, and a few threads side by side get
// through them faster. The request queues upcoming pairs; a worker takes
// each through the copy step (file_copy.h) as a new file, never replacing
// one. The request takes the copies in its own order on its own thread
// and reports their progress and endings there, so that a host hears what
// it would hear if the request copied each file itself. A destination
// that is there already is left to the request, which asks about it. A
// copy put in place ahead of a cancel has its name taken away again, so
// that only the files the host heard of as copied stay.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/posix/copy/file_copy.h"
#include "platform/posix/worker_pool.h"

namespace qel::posix {

struct CopyAhead {
  std::size_t pair;
  // Its one destination's folder is open already in the request's
  // DestinationFolders. Where the step stopped tells the request what is
  // left to it: a copy that asks the host, or that is large, stops before
  // it is written; one whose name was taken while it was written, before
  // it is placed.
  FileCopy file;
  std::vector<std::uint64_t> chunks;  // CopyFileData's reports, to be heard by the request
  std::atomic<bool> prepared{false};
};

class CopiesAhead {
 public:
  // Starts up to `workers` workers (worker_pool.h): check Running().
  explicit CopiesAhead(unsigned workers);
  // Stops the workers, a copy in hand too, waits for them, and withdraws
  // the copies that were put in place but not taken.
  ~CopiesAhead();
  CopiesAhead(const CopiesAhead&) = delete;
  CopiesAhead& operator=(const CopiesAhead&) = delete;

  // Threads worth copying ahead on here, beside the request's own: 0 on
  // fewer than three processors.
  static unsigned Workers();

  // Copies queued at most ahead of the request: enough that the workers
  // seldom wait for it, few enough that the descriptors they hold (one or
  // two each) stay few, and far fewer than DestinationFolders keeps open,
  // so that no queued copy's folder is closed before its copy is taken.
  static constexpr std::size_t kMostQueued = 16;

  bool Running() const { return running_ > 0; }
  // Copies are queued in the order of their pairs, at most kMostQueued
  // pairs past the one taken next.
  void Queue(std::unique_ptr<CopyAhead> copy);
  // The copy queued for `pair`, prepared: by a worker, or now, on the
  // calling thread, where none has taken it yet. Null where `pair` was not
  // queued. Pairs are taken in their order. Throws what a worker threw.
  std::unique_ptr<CopyAhead> Take(std::size_t pair);

 private:
  void Work();
  void AwaitPrepared(const CopyAhead& copy);
  void WakeAll();

  std::mutex mutex_;
  std::condition_variable queued_;    // a worker waits for a copy to prepare
  std::condition_variable prepared_;  // the request waits for the next copy
  std::deque<std::unique_ptr<CopyAhead>> copies_;  // in pair order
  std::size_t started_ = 0;  // copies from the front that a thread has taken
  unsigned idle_ = 0;        // workers waiting for a copy
  std::vector<char> buffer_;  // the request's thread's, where it prepares a copy
  // Last, so that its workers stop before anything they use goes.
  WorkerPool workers_;
  unsigned running_ = 0;
};

}  // namespace qel::posix
