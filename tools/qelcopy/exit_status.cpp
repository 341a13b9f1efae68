/*
 * Turns the outcome into one exit status by testing the gravest cases first, so a run with both a
 * failed file and an unanswered question reports the failure.
 */
#include "exit_status.h"

#include "qelman.h"

namespace qelcopy {

#ifdef _WIN32

int ExitStatusOf(QelTransferResult result, bool anyAborted) {
  if (result == QEL_RESULT_DESTINATION_INSIDE_CARD) return kExitUsage;
  if (result != QEL_RESULT_OK) return kExitFailure;
  return anyAborted ? kExitUnanswered : kExitSuccess;
}

#else

int ExitStatusOf(const TransferRecord& record, QelTransferResult result, bool anyAborted,
                 bool declinedPlan) {
  if (result == QEL_RESULT_DESTINATION_INSIDE_CARD) return kExitUsage;
  const FileCounts& counts = record.counts();
  // Tested before the declined plan: a listing that missed part of the card is a failure even if
  // the copy was then declined.
  if (!record.unreadableFolders().empty() || !record.unreadableEntries().empty()) {
    return kExitFailure;
  }
  // Declining is expected to end the transfer as cancelled, and only that result is a success
  // here.
  if (declinedPlan) return result == QEL_ERROR_CANCELLED ? kExitSuccess : kExitFailure;
  if (result != QEL_RESULT_OK || counts.failed > 0 || counts.notReached > 0) return kExitFailure;
  for (const BackupCounts& backup : record.backupCounts()) {
    if (backup.failed > 0 || backup.notReached > 0) return kExitFailure;
  }
  if (counts.skippedUnanswered > 0) return kExitUnanswered;
  // An operation the copy reports aborted that no file's outcome accounts
  // for: something was not copied, and nobody chose that.
  if (anyAborted && counts.skippedByAnswer == 0) return kExitUnanswered;
  return kExitSuccess;
}

#endif

}  // namespace qelcopy
