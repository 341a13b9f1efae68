#include "platform/posix/copy/copies_ahead.h"

#include <chrono>
#include <utility>

#include "platform/posix/copy/destination_folders.h"
#include "platform/posix/win32_errors.h"

namespace qel::posix {

namespace {

static_assert(CopiesAhead::kMostQueued < DestinationFolders::kMostOpen);

// How long the request looks for its next copy before it sleeps: about
// what one small file takes.
constexpr std::chrono::microseconds kSpinAtMost{100};

// Copies waiting before a worker that waits for one is woken: waking one
// costs the request's thread about what a small file does, so a worker
// woken takes several in a row. One not taken by then, the request's
// thread copies itself.
constexpr std::size_t kWakeFor = 4;

// Workers at most beside the request's thread, the listing's cap too: the
// small files of one request go to a few folders of one drive.
constexpr unsigned kMostWorkers = 3;

// The copy step as far as a worker takes it: up to a question for the
// host, and not into a large file, whose progress is the request's.
void Prepare(CopyAhead& copy, std::vector<char>& buffer, const WorkerPool& workers) {
  TakeLatestCause();  // dropped: a pair's failure has its own cause only
  FileCopy& file = copy.file;
  file.Open();
  file.Examine(nullptr, nullptr);
  if (file.stage() != FileCopy::Stage::kWrite ||
      static_cast<std::uint64_t>(file.card().st_size) >= kLargeFileBytes) {
    return;
  }
  const ChunkDone chunkDone = [&copy, &workers](std::uint64_t done) {
    copy.chunks.push_back(done);
    return !workers.stopping();
  };
  file.Write(buffer, chunkDone);
  if (workers.stopping() && file.target(0).Writing()) {
    return file.Fail(ERROR_CANCELLED);
  }
  file.Place(nullptr);
}

}  // namespace

CopiesAhead::CopiesAhead(unsigned workers) : workers_([this] { WakeAll(); }) {
  running_ = workers_.Start(workers, [this](unsigned) { Work(); });
}

CopiesAhead::~CopiesAhead() {
  workers_.Stop();
  for (const std::unique_ptr<CopyAhead>& copy : copies_) copy->file.Withdraw();
}

void CopiesAhead::WakeAll() {
  // Through the lock, so that a thread about to wait sees why it should not.
  { const std::lock_guard<std::mutex> lock(mutex_); }
  queued_.notify_all();
  prepared_.notify_all();
}

unsigned CopiesAhead::Workers() {
  // With one worker beside the request's thread (two processors), handing
  // copies to it and taking them back costs more than their overlap gains.
  const unsigned workers = WorkerPool::ThreadsBeside(kMostWorkers);
  return workers >= 2 ? workers : 0;
}

void CopiesAhead::Queue(std::unique_ptr<CopyAhead> copy) {
  bool wake = false;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    copies_.push_back(std::move(copy));
    wake = idle_ > 0 && copies_.size() - started_ >= kWakeFor;
  }
  if (wake) queued_.notify_one();
}

void CopiesAhead::Work() {
  std::vector<char> buffer;
  for (;;) {
    CopyAhead* copy = nullptr;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      ++idle_;
      queued_.wait(lock, [this] { return workers_.stopping() || started_ < copies_.size(); });
      --idle_;
      if (workers_.stopping()) return;
      copy = copies_[started_++].get();
    }
    // Stays queued until it is prepared: only the request takes it out.
    Prepare(*copy, buffer, workers_);
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      copy->prepared.store(true, std::memory_order_release);
    }
    prepared_.notify_one();
  }
}

void CopiesAhead::AwaitPrepared(const CopyAhead& copy) {
  if (WorkerPool::SpinUntil(copy.prepared, kSpinAtMost)) return;
  std::unique_lock<std::mutex> lock(mutex_);
  prepared_.wait(lock, [&] {
    return copy.prepared.load(std::memory_order_relaxed) || workers_.failed();
  });
  // A worker that failed left its copy unprepared, and stopped the others.
  workers_.RethrowFailure();
}

std::unique_ptr<CopyAhead> CopiesAhead::Take(std::size_t pair) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (copies_.empty() || copies_.front()->pair != pair) return nullptr;
  CopyAhead& next = *copies_.front();
  const bool taken = started_ > 0;
  if (!taken) started_ = 1;
  lock.unlock();
  if (taken) {
    AwaitPrepared(next);
  } else {
    Prepare(next, buffer_, workers_);
  }
  lock.lock();
  std::unique_ptr<CopyAhead> copy = std::move(copies_.front());
  copies_.pop_front();
  --started_;
  lock.unlock();
  // Once a worker failed, the others stopped: what they prepared since
  // reads as cancelled, which it was not.
  workers_.RethrowFailure();
  return copy;
}

}  // namespace qel::posix
