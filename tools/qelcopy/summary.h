// Linux: the end of a transfer in words. Every file not copied for a
// reason other than the chosen mode is named with its reason on stderr
// (the first few, or all with --verbose), with a hint where nobody was
// there to answer; renamed destinations are listed; then one summary
// line on stdout.
#pragma once

#include "options.h"
#include "transfer_record.h"

namespace qelcopy {

void PrintSummary(const TransferRecord& record, const Options& options, double seconds);

// A dry run's end: every pair it would copy, every card file it leaves
// out as not newer, and a total line.
void PrintDryRun(const TransferRecord& record);

// The card folders that could not be read and the files not copied for a
// reason other than the chosen mode, on stderr; a dry run has only the
// former.
void PrintProblems(const TransferRecord& record, const Options& options);

}  // namespace qelcopy
