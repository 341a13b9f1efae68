#include "platform/posix/listing_read_ahead.h"

#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <utility>

namespace qel::posix {

namespace {

// Entries handed over at once, and held at most on the reading side
// before the caller takes them: a few hundred kilobytes of records.
constexpr std::size_t kBatch = 32;
constexpr std::size_t kMostPublished = 256;

// How long the caller that has used up its entries looks for more before
// it sleeps: about what the next batch takes to read. A sleeping thread
// takes a hundred microseconds and more to wake on a virtual machine,
// every batch again where the caller is the quicker of the two.
constexpr std::chrono::microseconds kSpinAtMost{200};

// Blocks every signal on the calling thread while it lives, so that a
// thread started meanwhile inherits the full mask.
class SignalsBlocked {
 public:
  SignalsBlocked() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &saved_);
  }
  ~SignalsBlocked() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

 private:
  sigset_t saved_;
};

}  // namespace

ListingReadAhead::ListingReadAhead(ReadEntry read) : read_(std::move(read)) {
  published_.reserve(kMostPublished + kBatch);
  taken_.reserve(kMostPublished + kBatch);
  const SignalsBlocked blocked;
  thread_ = std::thread([this] { Read(); });
}

ListingReadAhead::~ListingReadAhead() {
  {
    // Under the lock, so that a reader about to wait for room sees it.
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_.store(true, std::memory_order_relaxed);
  }
  writable_.notify_one();
  thread_.join();
}

bool ListingReadAhead::Worthwhile() { return std::thread::hardware_concurrency() > 1; }

bool ListingReadAhead::Publish(std::vector<Entry>& batch) {
  std::unique_lock<std::mutex> lock(mutex_);
  const auto stopping = [this] { return stopping_.load(std::memory_order_relaxed); };
  writable_.wait(lock, [&] { return stopping() || published_.size() < kMostPublished; });
  if (stopping()) return false;
  published_.insert(published_.end(), batch.begin(), batch.end());
  anyPublished_.store(true, std::memory_order_release);
  lock.unlock();
  readable_.notify_one();
  batch.clear();
  return true;
}

void ListingReadAhead::Read() {
  std::vector<Entry> batch;
  batch.reserve(kBatch);
  // A slow card may take long over each entry: none is read once the
  // caller has let go, not even the rest of a batch.
  while (!stopping_.load(std::memory_order_relaxed)) {
    batch.emplace_back();
    Entry& entry = batch.back();
    entry.read = read_(entry.record);
    // A batch at a time: handed over one by one, entries would cost the
    // two threads a wake-up each.
    const bool last = !entry.read.found;
    if (last || batch.size() == kBatch) {
      if (!Publish(batch) || last) return;
    }
  }
}

void ListingReadAhead::AwaitPublished() const {
  const auto until = std::chrono::steady_clock::now() + kSpinAtMost;
  for (unsigned spins = 1; !anyPublished_.load(std::memory_order_acquire); ++spins) {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
    if (spins % 64 == 0 && std::chrono::steady_clock::now() > until) return;
  }
}

EntryRead ListingReadAhead::Next(WIN32_FIND_DATAW& record) {
  if (ended_) return EntryRead{false};
  if (next_ == taken_.size()) {
    taken_.clear();
    next_ = 0;
    AwaitPublished();
    std::unique_lock<std::mutex> lock(mutex_);
    readable_.wait(lock, [this] { return !published_.empty(); });
    taken_.swap(published_);
    anyPublished_.store(false, std::memory_order_relaxed);
    lock.unlock();
    writable_.notify_one();
  }
  const Entry& entry = taken_[next_++];
  record = entry.record;
  if (!entry.read.found) ended_ = true;
  return entry.read;
}

}  // namespace qel::posix
