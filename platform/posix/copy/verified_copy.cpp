/*
 * Copies one file at a time to a main destination and its backups, and reports each pair once all
 * its destinations are finished. Copy queues the pair, hands its targets to the drive writers,
 * streams the source through them and then concludes whatever is finished at the front of the
 * queue. A drive may finish a pair during a later call, so the queue keeps the pair's state until
 * then, and Flush has to follow the last Copy to bring out the remaining endings.
 */
#include "platform/posix/copy/verified_copy.h"

#include <utility>

#include "platform/posix/copy/backup_destinations.h"
#include "platform/posix/copy/destination_entry.h"
#include "platform/posix/copy/imported_for_backups.h"
#include "platform/posix/copy/read_back.h"
#include "platform/posix/win32_errors.h"

namespace qel::posix {

// A pair whose destinations are being written or read back.
struct VerifiedCopy::Pending {
  VerifiedPair result;
  FileCopy copy;       // its targets in the order of result.endings
  DrivePair drives;    // one job for each of them
};

VerifiedCopy::VerifiedCopy(const CopyOptions& options, DestinationFolders& folders,
                           PairQuestion askFor, PairDone pairDone, DriveWriters::Waiting waiting,
                           std::size_t budgetBlocks)
    : options_(options),
      folders_(folders),
      askFor_(std::move(askFor)),
      pairDone_(std::move(pairDone)),
      writers_(1 + options.backupRoots.size(), options.verify != 0, options.compareExisting != 0,
               budgetBlocks, std::move(waiting)) {}

// Defined here because destroying waiting_ needs the complete Pending, which the header only
// declares.
VerifiedCopy::~VerifiedCopy() = default;

bool VerifiedCopy::Copy(std::size_t pair, const std::string& source, const std::string& mainTarget,
                        const ReplaceQuestion& askReplace, const ChunkDone& chunkDone) {
  if (askedCancel_) return false;
  // Queued before anything can fail, so a pair with a bad path gets its endings in turn too.
  // HandOn stores addresses of its copy and targets in the jobs, so it must stay in place until
  // concluded.
  waiting_.push_back(std::make_unique<Pending>());
  Pending& pending = *waiting_.back();
  VerifiedPair& result = pending.result;
  result.pair = pair;
  std::vector<std::string> backups;
  const bool belowMainRoot = BackupTargets(mainTarget, options_, backups);
  // Sized by the configured roots, not by the backups found: 2 roots give 3 endings, 0 for the
  // main destination and i + 1 for root i, even where no backup path was given.
  result.endings.resize(1 + options_.backupRoots.size());
  result.endings[0].target = mainTarget;
  for (std::size_t i = 0; i < backups.size(); ++i) result.endings[i + 1].target = backups[i];

  FileCopy& copy = pending.copy;
  copy.Start(result.endings.size(), 0, CopyWay{options_.compareExisting, options_.verify});
  copy.source() = source;
  copy.target(0).imported = ImportedForBackups(mainTarget);
  for (std::size_t i = 0; i < result.endings.size(); ++i) {
    CopyTarget& target = copy.target(i);
    SplitFolderAndName(result.endings[i].target, target.folderPath, target.name);
    if (i == 0) continue;
    target.backupRoot = &options_.backupRoots[i - 1];
    if (!belowMainRoot) target.Fail(ERROR_BAD_PATHNAME);
  }
  if (source.empty() || mainTarget.empty()) copy.Fail(ERROR_INVALID_NAME);
  bool going = true;
  const bool readsCard = HandOn(pending, askReplace, going);
  writers_.End(pending.drives,
               going ? copy.Stream(readsCard, writers_.Reading(pending.drives), chunkDone)
                     : copy.StreamCancelled());
  // Kept in a local because concluding may pop this pair and destroy `copy`.
  const bool cancelled = copy.cancelled();
  if (cancelled) {
    Flush();
  } else {
    ConcludeDone();
  }
  return !cancelled;
}

bool VerifiedCopy::HandOn(Pending& pending, const ReplaceQuestion& askReplace, bool& going) {
  FileCopy& copy = pending.copy;
  copy.Open();
  copy.Examine(&folders_, &askReplace);
  DrivePair& drives = pending.drives;
  drives.copy = &copy;
  drives.jobs.resize(copy.targets().size());
  for (std::size_t i = 0; i < drives.jobs.size(); ++i) {
    CopyTarget& target = copy.target(i);
    DriveJob& job = drives.jobs[i];
    job.target = &target;
    job.writes = copy.stage() == FileCopy::Stage::kWrite && target.Writing();
    // Its folder is the request's sync's; its writer opens it anew, and
    // keeps a descriptor of its own while the copy lasts.
    int folder;
    if (job.writes && folders_.Open(target.folderPath, folder) == ERROR_SUCCESS) {
      // MarkChanged takes no folder and means the one opened last, so it has to follow Open
      // directly.
      folders_.MarkChanged();
    }
    target.folder = -1;
    target.keepFolder = true;
  }
  // Asked before Begin, while the writers do not have the targets yet.
  const bool readsCard = copy.ReadsCard();
  going = writers_.Begin(drives);
  return readsCard;
}

void VerifiedCopy::Flush() {
  writers_.Flush();
  ConcludeDone();
}

void VerifiedCopy::ConcludeDone() {
  // Stops at the first unfinished pair to keep the order: with 4, 5 and 6 waiting and 5
  // unfinished, 4 is handed on and 6 waits even if it is done.
  while (!waiting_.empty() && writers_.Done(waiting_.front()->drives)) {
    Conclude(*waiting_.front());
    waiting_.pop_front();
  }
}

void VerifiedCopy::PlaceAsked(Pending& pending, CopyTarget& target) {
  // The askReplace given to Copy belongs to a call that may have returned by now, so the host is
  // asked by the pair's index.
  const ReplaceQuestion ask = [this, &pending] { return askFor_(pending.result.pair); };
  if (pending.copy.PlaceTarget(target, &ask) && target.placed && options_.verify) {
    ReadBack(pending.copy, target, buffer_);
  }
  // Once set it stays set: the pairs already queued are still concluded, and the next Copy returns
  // false.
  askedCancel_ = askedCancel_ || pending.copy.cancelled();
}

void VerifiedCopy::Conclude(Pending& pending) {
  FileCopy& copy = pending.copy;
  VerifiedPair& result = pending.result;
  for (std::size_t i = 0; i < result.endings.size(); ++i) {
    CopyTarget& target = copy.target(i);
    const DriveJob& job = pending.drives.jobs[i];
    // Comes first because it can change the outcome and `placed`, which are read below.
    if (job.asks) PlaceAsked(pending, target);
    DestinationEnding& ending = result.endings[i];
    ending.outcome = target.outcome;
    ending.error = target.error;
    ending.cause = target.cause;
    // Each placed copy counts the card file's full size: 5000 bytes placed at two destinations
    // give 5000 in both endings, while a kept or failed one stays at 0.
    if (target.placed && target.plan != CopyTarget::Plan::kSettled) {
      ending.outcome = QEL_OUTCOME_COPIED;
      ending.error = ERROR_SUCCESS;
      ending.cause = 0;
      ending.bytes = static_cast<std::uint64_t>(copy.card().st_size);
      ending.verified = options_.verify;
    } else if (target.plan == CopyTarget::Plan::kKeep && options_.compareExisting &&
               copy.hashedWhole()) {
      // A kept main file with other bytes keeps its outcome and is only left unverified.
      ending.verified = job.kept == Stored::kSame;
      // A backup's look-alike, of other bytes, is another file, which a
      // backup never replaces.
      if (job.kept == Stored::kOther && !target.main()) {
        ending.outcome = QEL_OUTCOME_FAILED;
        ending.error = ERROR_FILE_EXISTS;
        ending.cause = 0;
      }
    }
    target.Release();
  }
  result.hashed = copy.hashedWhole();
  if (result.hashed) result.hash = copy.hash();
  // The result goes by reference and is destroyed when ConcludeDone pops the pair, so the receiver
  // must copy what it keeps.
  pairDone_(result);
}

}  // namespace qel::posix
