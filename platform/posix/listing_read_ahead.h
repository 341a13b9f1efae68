// A folder's listing read ahead, its entries examined on threads of their
// own.
//
// Each entry of a listing costs a stat, which for a card's folder of a
// thousand files is most of the time the walk takes, while the caller's
// own work on each entry (its destination, a probe of it) waits. Read
// ahead, the stats of the next entries overlap that work, and where
// several threads examine them, each other: the caller gets the same
// records, errors and end, in the same order, as reading them one by one
// would give. The names are read by one thread at a time, a batch at a
// time, and each batch is examined by the thread that read it.
#pragma once

#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "dates_and_checks/capture_date.h"
#include "platform/posix/probes_ahead.h"
#include "platform/posix/worker_pool.h"
#include "platform/win32_headers.h"

namespace qel::posix {

// One name of a listing, as the folder gave it.
struct ListedName {
  std::string name;
  unsigned char type;  // readdir's d_type
};

// What one step of a listing found.
struct Examination {
  enum class Kind {
    kRecord,        // the record is the entry's
    kUnexaminable,  // listed but not examinable: `error` says why, the record holds its name
    kPassedOver,    // a link
    kKeptOut,       // left out of the listing for `error`
    kEnd,           // the listing's end, with `error` where it ended early, else 0
  };
  Kind kind;
  DWORD error;
};

struct ExaminedEntry {
  Examination examination;
  WIN32_FIND_DATAW record;
  // Where the caller probes each file by name: the entry's Linux name and
  // the probe made ahead for it, where one was.
  std::string name;
  bool probedAhead = false;
  platform::ProbedAhead probe;
  // Where the caller files each file by the date it was taken: whether it
  // was read ahead, and whether it held one, `taken`.
  bool datedAhead = false;
  bool dated = false;
  CaptureDate taken;
};

class ListingReadAhead {
 public:
  // The listing's next name, or false at its end, with `endError` set to
  // the error that ended it early, or 0. Called by one thread at a time.
  using ListName = std::function<bool(ListedName& name, DWORD& endError)>;
  // Examines one name into the entry; each thread has its own.
  using ExamineName = std::function<void(ListedName& name, ExaminedEntry& entry)>;

  // Starts a worker (worker_pool.h) for each of `examiners`, as many as
  // can start: check Running().
  ListingReadAhead(ListName list, std::vector<ExamineName> examiners);
  // Stops each worker after the entry in hand, and waits for them.
  ~ListingReadAhead();
  ListingReadAhead(const ListingReadAhead&) = delete;
  ListingReadAhead& operator=(const ListingReadAhead&) = delete;

  bool Running() const { return running_ > 0; }

  // The next entry, in the listing's order, waiting for it where it is not
  // examined yet; at the end, the end again on every call. It stays valid
  // until the next call. Throws what a worker threw.
  const ExaminedEntry& Next();

  // Threads worth examining a listing on here, beside the caller's: 0
  // where no second thread can run.
  static unsigned Examiners();

 private:
  struct Batch {
    std::vector<ExaminedEntry> entries;
    bool examined = false;
  };

  void ExamineBatches(const ExamineName& examine);
  // Reads the next batch's names and queues the batch, in the listing's
  // order; null once the listing has ended.
  Batch* TakeNames(std::vector<ListedName>& names, bool& end, DWORD& endError);
  bool HasRoom() const;
  void WakeAll();

  const ListName list_;
  const std::vector<ExamineName> examiners_;
  std::mutex listing_;                  // one reader of the names at a time
  bool listed_ = false;                 // guarded by listing_: the names have ended
  std::mutex mutex_;
  std::condition_variable examined_;    // the next batch was examined
  std::condition_variable room_;        // the caller took a batch
  std::deque<Batch> ahead_;             // guarded by mutex_, in the listing's order
  std::atomic<bool> nextExamined_{false};  // ahead_'s first batch is examined
  std::vector<ExaminedEntry> taken_;    // the caller's, served from next_ on
  std::size_t next_ = 0;
  bool ended_ = false;                  // the caller has met the end, the last of taken_
  // Last, so that its workers stop before anything they use goes.
  WorkerPool workers_;
  unsigned running_ = 0;
};

}  // namespace qel::posix
