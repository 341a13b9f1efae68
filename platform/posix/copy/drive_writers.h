// Every destination of a verified or backed up copy written by a writer
// of its own, at its drive's pace (verified_copy.h).
//
// The request's thread reads each card file once (FileCopy::Stream) into
// the blocks of a fixed budget (card_blocks.h) and hands each block to the
// writer of every destination that takes a copy; it waits only where the
// budget is spent, or where a drive has kMostFilesAhead files in hand,
// and then for the drive furthest behind. Each writer creates its copies,
// writes them and puts them in place. With read-back, each drive also has
// a checker, which takes the writer's copies in batches: one syncfs() for
// a batch, then each copy made durable, dropped from the cache and read
// (read_back.h), while the writer writes the next batch. A writer whose
// next batch is full while its checker still reads one waits for it, so
// a drive has at most two batches in flight. A drive that fails fails its
// own copies alone.
//
// Each destination's piece of a pair is a job. A writer touches only its
// own jobs' destinations until it hands them to its checker, which then
// alone touches them, and the request's thread only the jobs that are
// done: so a pair's destinations are shared by no two threads at a time.
// The writers and checkers run in the one pool of the library's threads
// (worker_pool.h); where they cannot all start, every job is done on the
// request's thread as it is handed on, one drive after the other.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/posix/copy/card_blocks.h"
#include "platform/posix/copy/file_copy.h"
#include "platform/posix/copy/read_back.h"
#include "platform/posix/unique_fd.h"
#include "platform/posix/worker_pool.h"
#include "platform/posix/win32_types.h"
#include "qelman.h"

namespace qel::posix {

// One destination of one pair.
struct DriveJob {
  CopyTarget* target = nullptr;
  bool writes = false;  // it takes a copy, as examined before it was handed on
  DWORD readError = ERROR_SUCCESS;  // the card's, which ends the copy there
  // The copy stopped before it was put in place, for a question that
  // only the request's thread can ask: the main destination's name was
  // taken while it was written. Its part file and folder are kept.
  bool asks = false;
  Stored kept = Stored::kUnread;  // an existing file kept, compared with the card file
};

// The jobs of one pair, one for each destination, in their order.
struct DrivePair {
  FileCopy* copy = nullptr;
  std::vector<DriveJob> jobs;
  std::size_t left = 0;  // jobs not done, under the writers' lock
  // The card's reading ended short: the blocks queued go unwritten.
  std::atomic<bool> dropped{false};
};

class DriveWriters {
 public:
  // The budget of card bytes in flight, for every drive together.
  static constexpr std::size_t kBudgetBlocks = 16;  // of kVerifiedBlockBytes: 64 MiB
  // Files at most that one drive has in hand: queued, being written or
  // waiting to be read back. Twice a batch, so that the next batch is
  // queued while one is read back.
  static constexpr std::size_t kMostFilesAhead = 512;

  // Heard on the request's thread while it waits for a drive, every tenth
  // of a second; false where the host cancelled meanwhile.
  using Waiting = std::function<bool()>;

  // `drives` destinations, each copy read back where `readBack`, each kept
  // file compared where `compareKept`.
  DriveWriters(std::size_t drives, bool readBack, bool compareKept, std::size_t budgetBlocks,
               Waiting waiting);
  // Stops the writers, wherever they are.
  ~DriveWriters();
  DriveWriters(const DriveWriters&) = delete;
  DriveWriters& operator=(const DriveWriters&) = delete;

  // Hands `pair`'s jobs to their drives, its `copy` and `jobs` given and
  // examined, in the order of the pairs. False where the host cancelled
  // while it waited for a drive with as many files in hand as it takes:
  // the pair is then not to be read.
  bool Begin(DrivePair& pair);
  // How `pair`'s card file reaches its writers. Its room is null where the
  // host cancelled while the reading waited for a drive.
  CardReading Reading(DrivePair& pair);
  // The card file was read: `error` is the card's, or ERROR_CANCELLED,
  // which ends each copy of it.
  void End(DrivePair& pair, DWORD error);

  // Whether every job of `pair` is done.
  bool Done(const DrivePair& pair);
  // Has every drive read back what it holds, and waits until each is done.
  void Flush();

  // How far each drive is.
  std::vector<QelDriveProgress> Progress() const;

 private:
  struct Step {
    enum class Kind { kStart, kBlock, kEnd, kFlush } kind;
    DrivePair* pair = nullptr;
    CardBlocks::Block* block = nullptr;
    const char* data = nullptr;
    std::size_t size = 0;
    std::uint64_t offset = 0;
  };
  struct Drive;

  // What one thread of a drive keeps at hand: the folder of its latest
  // job, which most of the next ones share, and a buffer to read into.
  struct Hands {
    std::vector<char> buffer;
    std::string folderPath;
    UniqueFd folder;
  };

  void Work(std::size_t drive);
  void Check(std::size_t drive);
  void Send(std::size_t drive, const Step& step);
  void Handle(std::size_t drive, const Step& step);
  void Start(Drive& drive, const DrivePair& pair, DriveJob& job);
  void Finish(std::size_t drive, DrivePair& pair);
  // Hands the writer's batch to the checker, once it is done with the one
  // before; or, where no checker runs, reads it back here.
  void HandOver(std::size_t drive);
  void ReadBackBatch(std::size_t drive, const std::vector<DrivePair*>& batch, Hands& hands);
  void JobDone(std::size_t drive, DrivePair& pair);
  // Opens `target`'s folder, as the folder at `hands`.
  static DWORD OpenFolder(Hands& hands, CopyTarget& target);
  // Waits, the lock held, until `ready`, telling `behind()`, the drive
  // waited for; false where the host cancelled meanwhile, which ends the
  // wait only where `cancels`. Throws what a writer threw.
  bool WaitFor(std::unique_lock<std::mutex>& lock, const std::function<bool()>& ready,
               const std::function<std::size_t()>& behind, bool cancels = false);
  void WakeAll();
  // The drive furthest behind by `count`, under the lock.
  std::size_t Furthest(std::size_t Drive::*count) const;

  const bool readBack_;
  const bool compareKept_;
  const Waiting waiting_;
  mutable std::mutex mutex_;
  std::condition_variable moved_;  // a drive moved on: the request's thread waits for it
  CardBlocks blocks_;
  std::vector<std::unique_ptr<Drive>> drives_;
  std::uint32_t waitingOn_ = QEL_DRIVE_NONE;  // the request's thread's
  bool inline_ = false;  // no writer runs: the request's thread does each job
  // Last, so that its writers stop before anything they use goes.
  WorkerPool pool_;
};

}  // namespace qel::posix
