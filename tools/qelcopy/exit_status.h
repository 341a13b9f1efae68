// qelcopy's exit status, from what became of the transfer.
#pragma once

#include "qelman.h"

#ifndef _WIN32
#include "transfer_record.h"
#endif

namespace qelcopy {

constexpr int kExitSuccess = 0;     // every file copied, or left out as the chosen mode asks
constexpr int kExitFailure = 1;     // the transfer failed or was cancelled, or a file failed
constexpr int kExitUsage = 2;       // the command line was wrong, or its destination is in the card
constexpr int kExitUnanswered = 3;  // completed, but existing files were skipped unanswered

#ifdef _WIN32
// The shell's copy says only whether any file was skipped or not copied.
int ExitStatusOf(QelTransferResult result, bool anyAborted);
#else
// `declinedPlan`: the dry run declined the copy after listing it.
int ExitStatusOf(const TransferRecord& record, QelTransferResult result, bool anyAborted,
                 bool declinedPlan);
#endif

}  // namespace qelcopy
