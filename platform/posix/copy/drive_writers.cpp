/*
 * Spreads the writing of each pair over its destinations' drives: the request's thread turns a
 * pair into start, block and end steps on the drives' queues, and each drive's writer takes them
 * off in order. For one pair Begin, the reading through Reading and End must follow in that order,
 * since a block step needs the part file its start step made. With read-back a placed copy is not
 * yet done: it stays in the writer's batch until the checker has read it, so a last, partly filled
 * batch needs Flush. One mutex guards the queues, the counts in hand and the block budget, while
 * progress counters are relaxed atomics.
 */
#include "platform/posix/copy/drive_writers.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/posix/copy/copy_file.h"
#include "platform/posix/kernel_calls.h"
#include "platform/posix/win32_errors.h"

namespace qel::posix {

namespace {

// A drive's batch of copies read back together: enough files that one
// syncfs() serves many, few enough bytes that they are still in the
// drive's reach of the page cache when they are dropped and read.
constexpr std::size_t kBatchFiles = 256;
// Whichever limit is met first closes a batch: files of 1 MiB meet both at 256 files, larger ones
// reach the bytes sooner.
constexpr std::uint64_t kBatchBytes = std::uint64_t{256} << 20;
// Files waiting in a batch still count as in hand. With a limit below a batch's size, Begin would
// wait for a drive whose writer waits for more files, and neither would move on.
static_assert(DriveWriters::kMostFilesAhead > kBatchFiles);
// Copies of a batch that the drive is reading while one is compared.
constexpr std::size_t kFilesReadAhead = 2;

// The longest the request's thread sleeps before the host is heard again; a drive that moves on
// wakes it sooner.
constexpr auto kTick = std::chrono::milliseconds(100);

std::uint64_t CardBytes(const FileCopy& copy) {
  return static_cast<std::uint64_t>(copy.card().st_size);
}

}  // namespace

// Kept behind a pointer, because condition variables and atomics cannot be moved when the vector
// of drives grows.
struct DriveWriters::Drive {
  // Under the lock.
  std::deque<Step> queue;
  std::condition_variable work;
  // Raised in Begin for every drive, also one that only keeps a file, and lowered in JobDone.
  std::size_t inHand = 0;        // jobs handed on and not done
  // Lowered only after a piece is handled, so it includes the one being written.
  std::size_t blocksQueued = 0;  // pieces of card blocks in `queue`
  // Written by the writer, read by the request's thread.
  std::atomic<std::uint64_t> written{0};
  std::atomic<std::uint64_t> verified{0};
  // Counts failed and kept files as well as copies: whatever reaches JobDone.
  std::atomic<std::uint64_t> filesDone{0};
  // The request's thread's.
  std::chrono::steady_clock::duration heldBack{};
  // The batch the checker reads back, under the lock while it is handed
  // over: the checker's alone while it is not empty.
  std::vector<DrivePair*> checking;
  std::condition_variable handed;   // the checker waits for a batch
  std::condition_variable checked;  // the writer waits for the checker
  // The writer's own: the next batch, which it is writing.
  std::vector<DrivePair*> batch;
  std::uint64_t batchBytes = 0;
  Hands writer;
  Hands checker;  // the checker's own
};

// Slots below `drives` are writers and the rest checkers: with three drives and read-back, slot 4
// is the checker of drive 1. The pool is given WakeAll because its threads sleep on condition
// variables that belong to this class.
DriveWriters::DriveWriters(std::size_t drives, bool readBack, bool compareKept,
                           std::size_t budgetBlocks, Waiting waiting)
    : readBack_(readBack),
      compareKept_(compareKept),
      waiting_(std::move(waiting)),
      blocks_(budgetBlocks),
      pool_([this] { WakeAll(); }) {
  // The drives must all exist before the pool starts, as its threads index this vector without the
  // lock.
  for (std::size_t i = 0; i < drives; ++i) drives_.push_back(std::make_unique<Drive>());
  // A writer for each drive, then, with read-back, a checker for each.
  const auto count = static_cast<unsigned>(readBack ? 2 * drives : drives);
  const auto body = [this, drives](unsigned slot) {
    if (slot < drives) return Work(slot);
    Check(slot - drives);
  };
  // All or nothing: a drive without its writer would never empty its queue, and one without its
  // checker would never finish a batch. The threads that did start are stopped before `inline_` is
  // set, so none of them sees it change.
  if (pool_.Start(count, body) < count) {
    pool_.Stop();
    inline_ = true;
  }
}

// Steps still queued are abandoned, since Work looks at stopping() before it takes another.
DriveWriters::~DriveWriters() { pool_.Stop(); }

void DriveWriters::WakeAll() {
  // Through the lock, so that a thread about to wait sees why it should not.
  { const std::lock_guard<std::mutex> lock(mutex_); }
  moved_.notify_all();
  for (const std::unique_ptr<Drive>& drive : drives_) {
    drive->work.notify_all();
    drive->handed.notify_all();
    drive->checked.notify_all();
  }
}

// A false result still leaves the jobs counted and started, so End must follow in either case;
// otherwise `left` and `inHand` would not come down and Flush would wait on.
bool DriveWriters::Begin(DrivePair& pair) {
  std::unique_lock<std::mutex> lock(mutex_);
  bool going = true;
  for (std::size_t i = 0; i < drives_.size(); ++i) {
    const Drive& drive = *drives_[i];
    // WaitFor stands before `going`, so that it runs for the remaining drives after a cancel too
    // and the limit holds for each of them.
    going = WaitFor(lock, [&drive] { return drive.inHand < kMostFilesAhead; }, [i] { return i; }) &&
            going;
  }
  // Jobs that write nothing count as well, because End sends every drive a step and each job is
  // reported done by it.
  pair.left = pair.jobs.size();
  for (const std::unique_ptr<Drive>& drive : drives_) ++drive->inHand;
  lock.unlock();
  for (std::size_t i = 0; i < pair.jobs.size(); ++i) {
    if (pair.jobs[i].writes) Send(i, Step{Step::Kind::kStart, &pair});
  }
  return going;
}

// ReadHashed asks the first function for an empty block and gives the filled one to the second.
// Both refer to this object, and the second to `pair`, so these must outlive the reading.
CardReading DriveWriters::Reading(DrivePair& pair) {
  return CardReading{
      [this](std::size_t wanted) {
        std::unique_lock<std::mutex> lock(mutex_);
        // Here a cancel does end the wait, and the null room makes ReadHashed return
        // ERROR_CANCELLED.
        const bool going = WaitFor(lock, [this, wanted] { return blocks_.HasRoom(wanted); },
                                   [this] { return Furthest(&Drive::blocksQueued); }, true);
        return going ? blocks_.Take(wanted) : nullptr;
      },
      [this, &pair](const char* data, std::size_t size, std::uint64_t offset) {
        CardBlocks::Block* block;
        {
          const std::lock_guard<std::mutex> lock(mutex_);
          block = blocks_.current();
          // All holds are taken before the first Send: with three writing drives the block is held
          // three times and each Handle drops one. Taken one at a time, a quick writer could drop
          // the last hold before the next drive was sent the block.
          blocks_.Hold(block, static_cast<unsigned>(std::count_if(
                                  pair.jobs.begin(), pair.jobs.end(),
                                  [](const DriveJob& job) { return job.writes; })));
        }
        for (std::size_t i = 0; i < pair.jobs.size(); ++i) {
          // The same test as in the count above, so that sends match holds. It reads `writes`, not
          // the target, which a writer may be changing by now.
          if (pair.jobs[i].writes) Send(i, Step{Step::Kind::kBlock, &pair, block, data, size, offset});
        }
      }};
}

// `readError` is set before the end step is queued, and the queue's lock makes it visible to the
// writer. `dropped` is atomic because writers look at it while they still work through earlier
// blocks.
void DriveWriters::End(DrivePair& pair, DWORD error) {
  if (error != ERROR_SUCCESS) {
    pair.dropped.store(true, std::memory_order_relaxed);
    for (DriveJob& job : pair.jobs) job.readError = error;
  }
  for (std::size_t i = 0; i < pair.jobs.size(); ++i) Send(i, Step{Step::Kind::kEnd, &pair});
}

// Seeing zero under the lock also makes visible what the drives' threads wrote into the pair's
// targets.
bool DriveWriters::Done(const DrivePair& pair) {
  const std::lock_guard<std::mutex> lock(mutex_);
  pool_.RethrowFailure();
  return pair.left == 0;
}

// The flush step queues behind all earlier ones, and a copy stays in hand until it is read back,
// so a count of zero covers the checker too. Each pair begun must have had its End. A cancel does
// not cut this wait short.
void DriveWriters::Flush() {
  for (std::size_t i = 0; i < drives_.size(); ++i) Send(i, Step{Step::Kind::kFlush});
  std::unique_lock<std::mutex> lock(mutex_);
  WaitFor(lock,
          [this] {
            return std::all_of(drives_.begin(), drives_.end(),
                               [](const auto& drive) { return drive->inHand == 0; });
          },
          [this] { return Furthest(&Drive::inHand); });
}

std::size_t DriveWriters::Furthest(std::size_t Drive::*count) const {
  // Of two with as many, the one that wrote less.
  const auto most = std::max_element(drives_.begin(), drives_.end(), [count](const auto& a, const auto& b) {
    // The written counts are crossed over on purpose: with 5 pieces each and 300 and 200 bytes
    // written, the first compares as (5, 200) < (5, 300), so the second drive is the maximum.
    return std::make_pair((*a).*count, b->written.load(std::memory_order_relaxed)) <
           std::make_pair((*b).*count, a->written.load(std::memory_order_relaxed));
  });
  return static_cast<std::size_t>(most - drives_.begin());
}

// For the request's thread only: `waitingOn_` and `heldBack` are read without a lock. The relaxed
// counters may stem from slightly different moments.
std::vector<QelDriveProgress> DriveWriters::Progress() const {
  std::vector<QelDriveProgress> progress(drives_.size());
  for (std::size_t i = 0; i < drives_.size(); ++i) {
    const Drive& drive = *drives_[i];
    QelDriveProgress& record = progress[i];
    record.destinationIndex = static_cast<std::uint32_t>(i);
    record.waitingOn = waitingOn_;
    record.bytesWritten = drive.written.load(std::memory_order_relaxed);
    record.bytesVerified = drive.verified.load(std::memory_order_relaxed);
    record.filesDone = drive.filesDone.load(std::memory_order_relaxed);
    record.heldBackMs = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(drive.heldBack).count());
  }
  return progress;
}

bool DriveWriters::WaitFor(std::unique_lock<std::mutex>& lock, const std::function<bool()>& ready,
                           const std::function<std::size_t()>& behind, bool cancels) {
  pool_.RethrowFailure();
  waitingOn_ = QEL_DRIVE_NONE;
  bool going = true;
  while (!ready() && !pool_.failed() && (going || !cancels)) {
    // The drive waited for may change while the others catch up.
    const std::size_t drive = behind();
    waitingOn_ = static_cast<std::uint32_t>(drive);
    const auto since = std::chrono::steady_clock::now();
    const bool moved = moved_.wait_for(lock, kTick, [&] { return ready() || pool_.failed(); });
    // Charged to the drive chosen before the sleep, one tick at most at a time. Time spent in
    // `waiting_` is not charged, as the clock starts anew on each round.
    drives_[drive]->heldBack += std::chrono::steady_clock::now() - since;
    if (moved) break;
    waitingOn_ = static_cast<std::uint32_t>(behind());
    lock.unlock();
    // The lock is released, so the drives move on while the host is heard. `waiting_` comes first
    // in the condition, so it is still called after a cancel.
    going = waiting_() && going;
    lock.lock();
  }
  // A failed pool ends the loop without `ready` being true, so its exception must leave here
  // before a caller relies on the result.
  pool_.RethrowFailure();
  return going;
}

// Call it without the lock, which both paths take. Inline, the step is finished on return, so the
// order of steps stays that of a queue.
void DriveWriters::Send(std::size_t drive, const Step& step) {
  if (inline_) return Handle(drive, step);
  Drive& to = *drives_[drive];
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    to.queue.push_back(step);
    if (step.kind == Step::Kind::kBlock) ++to.blocksQueued;
  }
  to.work.notify_one();
}

// Handles each step outside the lock, which lets the drives write side by side.
void DriveWriters::Work(std::size_t drive) {
  Drive& mine = *drives_[drive];
  for (;;) {
    Step step;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      mine.work.wait(lock, [&] { return pool_.stopping() || !mine.queue.empty(); });
      if (pool_.stopping()) return;
      step = mine.queue.front();
      mine.queue.pop_front();
    }
    Handle(drive, step);
  }
}

void DriveWriters::Handle(std::size_t drive, const Step& step) {
  Drive& mine = *drives_[drive];
  TakeLatestCause();  // dropped: a copy's failure has its own cause only
  switch (step.kind) {
    case Step::Kind::kStart:
      return Start(mine, *step.pair, step.pair->jobs[drive]);
    case Step::Kind::kBlock: {
      CopyTarget& target = *step.pair->jobs[drive].target;
      // Skipping is only a saving, so a relaxed read will do: the end step brings `readError`,
      // which settles the copy.
      if (target.Writing() && !step.pair->dropped.load(std::memory_order_relaxed)) {
        target.WriteBlock(step.data, step.size, step.offset,
                          CardBytes(*step.pair->copy) >= kLargeFileBytes);
        mine.written.fetch_add(step.size, std::memory_order_relaxed);
      }
      {
        const std::lock_guard<std::mutex> lock(mutex_);
        // Done for a skipped piece too, or its room would never return to the budget.
        blocks_.Drop(step.block);
        if (!inline_) --mine.blocksQueued;
      }
      // One wake is enough, for only the request's thread waits on `moved_`.
      moved_.notify_one();
      return;
    }
    case Step::Kind::kEnd:
      return Finish(drive, *step.pair);
    case Step::Kind::kFlush:
      return HandOver(drive);
  }
}

// Gives `target` a borrowed descriptor, valid only until these hands open another folder. After a
// failure the path is cleared, so the next job tries again.
DWORD DriveWriters::OpenFolder(Hands& hands, CopyTarget& target) {
  if (!hands.folder.valid() || hands.folderPath != target.folderPath) {
    hands.folder.Reset(Uninterrupted(kernel.openat, AT_FDCWD, target.folderPath.c_str(),
                                     O_RDONLY | O_DIRECTORY | O_CLOEXEC, mode_t{0}));
    if (!hands.folder.valid()) {
      hands.folderPath.clear();
      return DestinationError(errno);
    }
    hands.folderPath = target.folderPath;
  }
  target.folder = hands.folder.get();
  return ERROR_SUCCESS;
}

void DriveWriters::Start(Drive& drive, const DrivePair& pair, DriveJob& job) {
  CopyTarget& target = *job.target;
  // The copy keeps a folder of its own: the drive's may have moved on by
  // the time it is placed.
  DWORD error = OpenFolder(drive.writer, target);
  if (error == ERROR_SUCCESS) {
    target.ownFolder.Reset(Uninterrupted(kernel.fcntl, target.folder, F_DUPFD_CLOEXEC, 0));
    target.folder = target.ownFolder.get();
    error = target.ownFolder.valid() ? target.Restart(target.plan, pair.copy->card().st_mode)
                                     : DestinationError(errno);
  }
  // Not reported done here: its blocks are passed over and the end step reports it.
  if (error != ERROR_SUCCESS) target.Fail(error);
}

// Ends a job in one of three ways: in a question, with part and folder kept; in the batch, to be
// reported by ReadBackBatch; or done here.
void DriveWriters::Finish(std::size_t drive, DrivePair& pair) {
  Drive& mine = *drives_[drive];
  DriveJob& job = pair.jobs[drive];
  CopyTarget& target = *job.target;
  FileCopy& copy = *pair.copy;
  if (job.readError != ERROR_SUCCESS) {
    // A copy that failed earlier keeps its own error and cause.
    if (target.Writing()) target.Fail(job.readError);
  } else if (target.Writing()) {
    copy.Finish({&target});
    if (target.Writing() && !copy.PlaceTarget(target, nullptr)) {
      job.asks = true;
      return JobDone(drive, pair);
    }
    if (target.placed && readBack_) {
      // A batch can hold 256 copies, so they are not left with their parts open; the checker opens
      // the folder afresh.
      target.Release();
      mine.batch.push_back(&pair);
      mine.batchBytes += CardBytes(copy);
      if (mine.batch.size() >= kBatchFiles || mine.batchBytes >= kBatchBytes) HandOver(drive);
      return;
    }
  } else if (target.plan == CopyTarget::Plan::kKeep && compareKept_ && copy.hashedWhole() &&
             OpenFolder(mine.writer, target) == ERROR_SUCCESS) {
    // The request's thread stored the hash before it queued the end step. Where the folder cannot
    // be opened, `kept` stays kUnread.
    job.kept = CompareOnDrive(target, copy.hash(), mine.writer.buffer);
  }
  target.Release();
  JobDone(drive, pair);
}

// Without read-back the batch stays empty, so a flush passes through without waiting for a checker
// that does not run.
void DriveWriters::HandOver(std::size_t drive) {
  Drive& mine = *drives_[drive];
  if (inline_) {
    ReadBackBatch(drive, mine.batch, mine.writer);
    mine.batch.clear();
  } else if (!mine.batch.empty()) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      mine.checked.wait(lock, [&] { return pool_.stopping() || mine.checking.empty(); });
      if (pool_.stopping()) return;
      // `checking` is empty here, so the writer gets back an empty vector with its room.
      mine.checking.swap(mine.batch);
    }
    mine.handed.notify_one();
  }
  mine.batchBytes = 0;
}

void DriveWriters::Check(std::size_t drive) {
  Drive& mine = *drives_[drive];
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      mine.handed.wait(lock, [&] { return pool_.stopping() || !mine.checking.empty(); });
      if (pool_.stopping()) return;
    }
    TakeLatestCause();  // dropped, as on the writer
    // Read without the lock: the writer leaves `checking` alone until it is empty again.
    ReadBackBatch(drive, mine.checking, mine.checker);
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      // The pairs were reported done and may be in other use by now, so only the pointers are
      // dropped.
      mine.checking.clear();
    }
    mine.checked.notify_one();
  }
}

void DriveWriters::ReadBackBatch(std::size_t drive, const std::vector<DrivePair*>& batch,
                                 Hands& hands) {
  Drive& mine = *drives_[drive];
  // One syncfs() for each file system the batch lies on; speed only: each
  // copy's own fdatasync() says whether it is durable.
  std::vector<dev_t> synced;
  for (DrivePair* pair : batch) {
    CopyTarget& target = *pair->jobs[drive].target;
    struct stat folder;
    // Copies in twenty folders of one file system cost one syncfs(). A folder that fails to open
    // is just passed over, for the loop below opens it again and reports the error.
    if (!target.placed || OpenFolder(hands, target) != ERROR_SUCCESS ||
        Uninterrupted(kernel.fstat, target.folder, &folder) != 0 ||
        std::find(synced.begin(), synced.end(), folder.st_dev) != synced.end()) {
      continue;
    }
    synced.push_back(folder.st_dev);
    Uninterrupted(kernel.syncfs, target.folder);
  }
  // The drive reads the next copies while one is compared.
  std::vector<UniqueFd> ahead(batch.size());
  std::size_t opened = 0;
  for (std::size_t i = 0; i < batch.size(); ++i) {
    // Keeps a window open: at copy 0 it opens 0, 1 and 2, at copy 1 only 3, so at most three are
    // open ahead.
    for (; opened < batch.size() && opened <= i + kFilesReadAhead; ++opened) {
      const CopyTarget& next = *batch[opened]->jobs[drive].target;
      if (next.placed) ahead[opened] = ReadAhead(next);
    }
    DrivePair* pair = batch[i];
    CopyTarget& target = *pair->jobs[drive].target;
    if (target.placed) {
      if (const DWORD error = OpenFolder(hands, target)) {
        target.Fail(error);
      } else {
        ReadBack(*pair->copy, target, hands.buffer, std::move(ahead[i]));
        if (target.placed) mine.verified.fetch_add(CardBytes(*pair->copy), std::memory_order_relaxed);
      }
    }
    // Before JobDone, after which the target belongs to the request's thread.
    target.Release();
    JobDone(drive, *pair);
  }
}

// The drive's last touch of the pair. `left` is lowered by several drives' threads, hence the
// shared lock.
void DriveWriters::JobDone(std::size_t drive, DrivePair& pair) {
  Drive& mine = *drives_[drive];
  mine.filesDone.fetch_add(1, std::memory_order_relaxed);
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    --pair.left;
    --mine.inHand;
  }
  moved_.notify_one();
}

}  // namespace qel::posix
