#include "platform/posix/listing_read_ahead.h"

#include <chrono>
#include <utility>

namespace qel::posix {

namespace {

// Entries read and examined at once, and batches held at most ahead of
// the caller: a few hundred kilobytes of records.
constexpr std::size_t kBatch = 32;
constexpr std::size_t kMostBatchesAhead = 8;

// Threads that examine one listing at most: the stats of more wait for
// one another in the kernel more than they overlap.
constexpr unsigned kMostExaminers = 3;

// How long the caller that has used up its entries looks for more before
// it sleeps: about what the next batch takes to examine, as waking costs
// every batch again where the caller is the quicker one
// (WorkerPool::SpinUntil).
constexpr std::chrono::microseconds kSpinAtMost{200};

}  // namespace

ListingReadAhead::ListingReadAhead(ListName list, std::vector<ExamineName> examiners)
    : list_(std::move(list)), examiners_(std::move(examiners)), workers_([this] { WakeAll(); }) {
  taken_.reserve(kBatch + 1);
  running_ = workers_.Start(static_cast<unsigned>(examiners_.size()),
                            [this](unsigned slot) { ExamineBatches(examiners_[slot]); });
}

// A slow card may take long over each entry: its workers stop after the
// entry in hand, not at the end of their batch.
ListingReadAhead::~ListingReadAhead() { workers_.Stop(); }

void ListingReadAhead::WakeAll() {
  // Through the lock, so that a thread about to wait sees why it should not.
  { const std::lock_guard<std::mutex> lock(mutex_); }
  room_.notify_all();
  examined_.notify_all();
}

unsigned ListingReadAhead::Examiners() { return WorkerPool::ThreadsBeside(kMostExaminers); }

bool ListingReadAhead::HasRoom() const { return ahead_.size() < kMostBatchesAhead; }

ListingReadAhead::Batch* ListingReadAhead::TakeNames(std::vector<ListedName>& names, bool& end,
                                                     DWORD& endError) {
  const std::lock_guard<std::mutex> listing(listing_);
  if (listed_) return nullptr;
  names.clear();
  end = false;
  endError = 0;
  while (names.size() < kBatch) {
    names.emplace_back();
    if (!list_(names.back(), endError)) {
      names.pop_back();
      end = listed_ = true;
      break;
    }
  }
  // Queued while the names are still this thread's alone, so that batches
  // stand in the order of their names.
  const std::lock_guard<std::mutex> lock(mutex_);
  ahead_.emplace_back();
  return &ahead_.back();
}

void ListingReadAhead::ExamineBatches(const ExamineName& examine) {
  const auto stopping = [this] { return workers_.stopping(); };
  std::vector<ListedName> names;
  names.reserve(kBatch);
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      room_.wait(lock, [&] { return stopping() || HasRoom(); });
      if (stopping()) return;
    }
    bool end = false;
    DWORD endError = 0;
    Batch* batch = TakeNames(names, end, endError);
    if (batch == nullptr) return;
    std::vector<ExaminedEntry> entries(names.size() + (end ? 1 : 0));
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (stopping()) return;
      examine(names[i], entries[i]);
    }
    if (end) entries.back().examination = Examination{Examination::Kind::kEnd, endError};
    bool first = false;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      batch->entries.swap(entries);
      batch->examined = true;
      first = batch == &ahead_.front();
      if (first) nextExamined_.store(true, std::memory_order_release);
    }
    if (first) examined_.notify_one();
    if (end) return;
  }
}

const ExaminedEntry& ListingReadAhead::Next() {
  if (next_ == taken_.size() && !ended_) {
    WorkerPool::SpinUntil(nextExamined_, kSpinAtMost);
    std::unique_lock<std::mutex> lock(mutex_);
    examined_.wait(lock, [this] {
      return (!ahead_.empty() && ahead_.front().examined) || workers_.failed();
    });
    // A worker that failed left its batch unexamined, and stopped the others.
    workers_.RethrowFailure();
    taken_.swap(ahead_.front().entries);
    next_ = 0;
    ahead_.pop_front();
    nextExamined_.store(!ahead_.empty() && ahead_.front().examined, std::memory_order_relaxed);
    lock.unlock();
    room_.notify_one();
  }
  if (ended_) return taken_.back();
  const ExaminedEntry& entry = taken_[next_++];
  if (entry.examination.kind == Examination::Kind::kEnd) ended_ = true;
  return entry;
}

}  // namespace qel::posix
