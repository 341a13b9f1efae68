#include "transfer_record.h"

#include "path_problems.h"
#include "text.h"

namespace qelcopy {

namespace {

std::string PathText(const QelChar* path) { return path != nullptr ? ToUtf8(path) : std::string(); }

}  // namespace

void TransferRecord::AddPlan(const QelCopyPair* pairs, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    if (listEveryFile_) {
      planned_.push_back({PathText(pairs[i].source), PathText(pairs[i].destination), pairs[i].bytes});
    }
    ++counts_.planned;
    counts_.plannedBytes += pairs[i].bytes;
  }
}

void TransferRecord::AddOutcome(const QelFileOutcome& outcome) {
  FileNotCopied file{PathText(outcome.source), PathText(outcome.destination),
                     NotCopied::kFailed, outcome.error, {}, outcome.systemError};
  switch (outcome.outcome) {
    case QEL_OUTCOME_COPIED: {
      ++counts_.copied;
      counts_.copiedBytes += outcome.bytes;
      const auto renamed = renamedAt_.find(file.destination);
      if (renamed != renamedAt_.end()) renamed_[renamed->second].arrived = true;
      return;
    }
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
    default:  // QEL_OUTCOME_FAILED, and any outcome this program does not know
      ++counts_.failed;
      file.reason = WhyCopyFailed(outcome.error, outcome.systemError, file.source, file.destination);
      break;
  }
  notCopied_.push_back(std::move(file));
}

void TransferRecord::AddNotice(const QelNotice& notice) {
  switch (notice.kind) {
    case QEL_NOTICE_FOLDER_UNREADABLE:
      unreadableFolders_.push_back(
          {PathText(notice.path), notice.error, WhyCopyFailed(notice.error, 0, {}, {})});
      break;
    case QEL_NOTICE_NOT_NEWER:
      ++counts_.notNewer;
      if (!listEveryFile_) break;
      notCopied_.push_back(
          {PathText(notice.path), PathText(notice.otherPath), NotCopied::kNotNewer, 0, {}, 0});
      break;
    case QEL_NOTICE_ALREADY_IMPORTED:
      ++counts_.alreadyImported;
      if (!listEveryFile_) break;
      notCopied_.push_back(
          {PathText(notice.path), PathText(notice.otherPath), NotCopied::kAlreadyImported, 0, {}, 0});
      break;
    case QEL_NOTICE_RENAMED:
      renamedAt_.emplace(PathText(notice.otherPath), renamed_.size());
      renamed_.push_back({PathText(notice.path), PathText(notice.otherPath), false});
      break;
    default: break;  // a kind this program does not know tells it nothing it can show
  }
}

}  // namespace qelcopy
