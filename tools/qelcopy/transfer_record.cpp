/*
 * Turns the plan, outcomes and notices of one transfer into counts and lists that a summary can be
 * made of. Outcomes at the main destination go to the overall counts, while those of a backup go
 * to that backup's own counts, and failures of both end up in one list. With tracking on, outcomes
 * and left-out notices are also kept one by one with their hash and verification. Planned and
 * not-copied entries keep their texts in a shared arena. Tracking has to be turned on before the
 * first outcome arrives, because earlier ones leave no entry and a backup's counts have no slot
 * until then.
 */
#include "transfer_record.h"

#include <algorithm>
#include <iterator>

#include "path_problems.h"
#include "text.h"

namespace qelcopy {

namespace {

// A null path becomes the empty string, so a record entry can be made from an outcome or notice
// that lacks one.
std::string PathText(const QelChar* path) { return path != nullptr ? ToUtf8(path) : std::string(); }

}  // namespace

namespace {

constexpr std::uint32_t kBackupHoldsOtherFile = 80;  // ERROR_FILE_EXISTS

// The word for an outcome in the per-destination record.
const char* StateOf(std::uint32_t outcome) {
  // An outcome unknown here reads as "failed", so it can't pass for a success. The words are more
  // than display text: JudgeCard compares a state with "not reached", so the two must change
  // together.
  switch (outcome) {
    case QEL_OUTCOME_COPIED: return "copied";
    case QEL_OUTCOME_ALREADY_THERE: return "already there";
    case QEL_OUTCOME_SKIPPED_BY_ANSWER:
    case QEL_OUTCOME_SKIPPED_UNANSWERED: return "skipped";
    case QEL_OUTCOME_NOT_REACHED: return "not reached";
    default: return "failed";
  }
}

std::array<std::uint8_t, 16> HashOf(const std::uint8_t (&hash)[16]) {
  // The array starts uninitialised, which is fine because the copy fills all 16 bytes.
  std::array<std::uint8_t, 16> copy;
  std::copy(std::begin(hash), std::end(hash), copy.begin());
  return copy;
}

bool AnyByte(const std::uint8_t (&hash)[16]) {
  // Sixteen zero bytes count as "no hash given"; a single nonzero byte makes the entry `hashed`.
  return std::any_of(std::begin(hash), std::end(hash), [](std::uint8_t b) { return b != 0; });
}

}  // namespace

void TransferRecord::TrackDestinations(std::size_t backups) {
  tracking_ = true;
  // One zeroed slot per backup, with backup k at k - 1: for two backups, indexes 1 and 2 use slots
  // 0 and 1. Calling this again starts the backup counts afresh but leaves the copies already
  // heard.
  backupCounts_.assign(backups, BackupCounts{});
}

void TransferRecord::TrackCopy(const QelFileOutcome& outcome, const char* state) {
  // Returning first spares an untracked transfer the path conversions and an entry per file.
  if (!tracking_) return;
  destinationCopies_.push_back({PathText(outcome.source), PathText(outcome.destination),
                                outcome.destinationIndex, state, outcome.verified == QEL_VERIFIED,
                                AnyByte(outcome.hash), HashOf(outcome.hash), std::time(nullptr)});
}

// A backup's outcomes have counts of their own; its failures are named
// with the others.
void TransferRecord::AddBackupOutcome(const QelFileOutcome& outcome) {
  // An index past the slots is not counted: 3 with two backups, or any index while tracking is
  // off, as there are no slots then. AddOutcome sends only indexes above 0 here, so the
  // subtraction below can't wrap.
  if (outcome.destinationIndex > backupCounts_.size()) return;
  BackupCounts& counts = backupCounts_[outcome.destinationIndex - 1];
  switch (outcome.outcome) {
    case QEL_OUTCOME_COPIED: ++counts.copied; return;
    case QEL_OUTCOME_ALREADY_THERE: ++counts.alreadyThere; return;
    case QEL_OUTCOME_NOT_REACHED: ++counts.notReached; return;
    default: break;
  }
  ++counts.failed;
  const HeldPair paths = paths_.AddPair(outcome.source, outcome.destination);
  const std::string destination(paths.second());
  // This one error gets its own sentence, because in a backup it means that another file holds the
  // name; all others go through the general wording.
  const std::string why = outcome.error == kBackupHoldsOtherFile
                              ? "it holds a different file of that name, which is kept"
                              : WhyCopyFailed(outcome.error, outcome.systemError,
                                              std::string(paths.first()), destination);
  notCopied_.push_back({paths, paths_.AddText("backup " + Quoted(destination) + ": " + why),
                        NotCopied::kFailed, outcome.error, outcome.systemError});
}

void TransferRecord::AddAlreadyImported(const QelChar* source, const QelChar* destination) {
  // The count grows even when files are not listed, so the totals don't depend on
  // `listEveryFile_`.
  ++counts_.alreadyImported;
  if (!listEveryFile_) return;
  notCopied_.push_back(
      {paths_.AddPair(source, destination), {}, NotCopied::kAlreadyImported, 0, 0});
}

void TransferRecord::AddPlan(const QelCopyPair* pairs, std::size_t count) {
  // Grown once to its size: grown by doubling, it would hold half as much
  // again as it needs, and both its copies at once while it moves.
  if (listEveryFile_) planned_.reserve(planned_.size() + count);
  // The counts are added to, not set, so a plan handed over in several calls sums up.
  for (std::size_t i = 0; i < count; ++i) {
    if (listEveryFile_) {
      planned_.push_back({paths_.AddPair(pairs[i].source, pairs[i].destination), pairs[i].bytes});
    }
    ++counts_.planned;
    counts_.plannedBytes += pairs[i].bytes;
  }
}

void TransferRecord::AddOutcome(const QelFileOutcome& outcome) {
  // Before the branch on the index, so that the main destination and the backups are both tracked.
  TrackCopy(outcome, StateOf(outcome.outcome));
  if (outcome.destinationIndex > 0) return AddBackupOutcome(outcome);
  if (outcome.outcome == QEL_OUTCOME_COPIED) {
    ++counts_.copied;
    counts_.copiedBytes += outcome.bytes;
    // With no renames, which a map lookup couldn't help, the path of each copied file need not be
    // converted.
    if (!renamedAt_.empty()) {
      const auto renamed = renamedAt_.find(PathText(outcome.destination));
      if (renamed != renamedAt_.end()) renamed_[renamed->second].arrived = true;
    }
    return;
  }
  // A card file imported before, handed to the copy for the backups: as
  // one left out as already imported.
  if (outcome.outcome == QEL_OUTCOME_ALREADY_THERE) {
    return AddAlreadyImported(outcome.source, outcome.destination);
  }
  // Starts out as a failure, and the cases below change only `why`. The path texts go into the
  // arena here, so an outcome that needs no entry has to return before this line.
  FileNotCopied file{paths_.AddPair(outcome.source, outcome.destination), {}, NotCopied::kFailed,
                     outcome.error, outcome.systemError};
  switch (outcome.outcome) {
    case QEL_OUTCOME_SKIPPED_BY_ANSWER:
      ++counts_.skippedByAnswer;
      file.why = NotCopied::kSkippedByAnswer;
      break;
    case QEL_OUTCOME_SKIPPED_UNANSWERED:
      ++counts_.skippedUnanswered;
      file.why = NotCopied::kSkippedUnanswered;
      break;
    case QEL_OUTCOME_NOT_REACHED:
      ++counts_.notReached;
      file.why = NotCopied::kNotReached;
      break;
    default: {  // QEL_OUTCOME_FAILED, and any outcome this program does not know
      ++counts_.failed;
      std::string why = WhyCopyFailed(outcome.error, outcome.systemError,
                                      std::string(file.source()), std::string(file.destination()));
      // Beside the backups' failures, which name their copies, this one
      // names its own, and so its drive.
      if (!backupCounts_.empty()) why = "destination " + Quoted(file.destination()) + ": " + why;
      // The arena keeps the words, as the local string ends with this block.
      file.reason = paths_.AddText(why);
      break;
    }
  }
  notCopied_.push_back(file);
}

void TransferRecord::TrackLeftOut(const QelNotice& notice, const char* state) {
  if (!tracking_) return;
  // Index 0, the main destination: a file left out this way is recorded there alone, not for the
  // backups.
  destinationCopies_.push_back({PathText(notice.path), PathText(notice.otherPath), 0, state,
                                notice.verified == QEL_VERIFIED, AnyByte(notice.hash),
                                HashOf(notice.hash), std::time(nullptr)});
}

void TransferRecord::AddNotice(const QelNotice& notice) {
  switch (notice.kind) {
    case QEL_NOTICE_FOLDER_UNREADABLE:
      // A notice carries no Linux errno or destination for this, so the reason is worded from the
      // error code alone.
      unreadableFolders_.push_back(
          {PathText(notice.path), notice.error, WhyCopyFailed(notice.error, 0, {}, {})});
      break;
    case QEL_NOTICE_ENTRY_UNREADABLE:
      unreadableEntries_.push_back(
          {PathText(notice.path), notice.error, WhyCopyFailed(notice.error, 0, {}, {})});
      break;
    case QEL_NOTICE_NOT_NEWER:
      // Tracked and counted before the listing check, so a run that doesn't list every file still
      // has both.
      TrackLeftOut(notice, "not newer");
      ++counts_.notNewer;
      if (!listEveryFile_) break;
      notCopied_.push_back(
          {paths_.AddPair(notice.path, notice.otherPath), {}, NotCopied::kNotNewer, 0, 0});
      break;
    case QEL_NOTICE_ALREADY_IMPORTED:
      TrackLeftOut(notice, "already imported");
      AddAlreadyImported(notice.path, notice.otherPath);
      break;
    case QEL_NOTICE_RENAMED:
      // The size before the push is the index the new entry will get: 0 for the first rename. An
      // index stays valid when `renamed_` grows and moves, which a pointer would not. `arrived`
      // stays false until AddOutcome hears of a copy at that destination.
      renamedAt_.emplace(PathText(notice.otherPath), renamed_.size());
      renamed_.push_back({PathText(notice.path), PathText(notice.otherPath), false});
      break;
    default: break;  // a kind this program does not know tells it nothing it can show
  }
}

}  // namespace qelcopy
