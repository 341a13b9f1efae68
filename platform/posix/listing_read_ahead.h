// A folder's listing read ahead on a thread of its own.
//
// Each entry of a listing costs a stat, which for a card's folder of a
// thousand files is most of the time the walk takes, while the caller's
// own work on each entry (its destination, a probe of it) waits. Read
// ahead, the stats of the next entries overlap that work: the caller gets
// the same records, errors and end, in the same order, as reading them one
// by one would give.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/win32_headers.h"

namespace qel::posix {

// What one step of a listing found.
struct EntryRead {
  bool found;       // false at the listing's end
  DWORD error = 0;  // for an entry that could not be examined: why
};

class ListingReadAhead {
 public:
  // Reads one entry into the record; called on the reading thread only,
  // until it finds no more.
  using ReadEntry = std::function<EntryRead(WIN32_FIND_DATAW& record)>;

  // Starts the reading thread, with every signal blocked on it, so that
  // the host's handlers run on its own threads. Throws std::system_error
  // when no thread can be started.
  explicit ListingReadAhead(ReadEntry read);
  // Stops the reading after the entry in hand, and waits for it.
  ~ListingReadAhead();
  ListingReadAhead(const ListingReadAhead&) = delete;
  ListingReadAhead& operator=(const ListingReadAhead&) = delete;

  // The next entry, waiting for it where it is not read yet; at the end,
  // the end again on every call.
  EntryRead Next(WIN32_FIND_DATAW& record);

  // True where a second thread can run beside the caller's.
  static bool Worthwhile();

 private:
  struct Entry {
    WIN32_FIND_DATAW record;
    EntryRead read;
  };

  void Read();
  // Hands the entries read to the caller's side; false once let go.
  bool Publish(std::vector<Entry>& batch);
  // Looks for published entries a short while before the caller sleeps.
  void AwaitPublished() const;

  const ReadEntry read_;
  std::mutex mutex_;
  std::condition_variable readable_;  // entries were published
  std::condition_variable writable_;  // the caller took what was published
  std::vector<Entry> published_;      // guarded by mutex_
  // The caller has let go: read no more. Set under mutex_, also read
  // without it between entries.
  std::atomic<bool> stopping_{false};
  std::atomic<bool> anyPublished_{false};  // published_ holds entries
  std::vector<Entry> taken_;          // the caller's, served from next_ on
  std::size_t next_ = 0;
  bool ended_ = false;                // the caller has met the end
  std::thread thread_;
};

}  // namespace qel::posix
