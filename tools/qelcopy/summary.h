// Linux: the end of a transfer in words. Every file not copied for a
// reason other than the chosen mode is named with its reason on stderr
// (the first few, or all with --verbose), with a hint where nobody was
// there to answer; the files that arrived under a new name are listed;
// then one summary line on stdout. With --quiet only the problems.
#pragma once

#include "drive_pace.h"
#include "options.h"
#include "transfer_record.h"

namespace qelcopy {

void PrintSummary(const TransferRecord& record, const Options& options, double seconds);

// With backups, after the summary: what each destination wrote and in
// how long, and which one held the import back.
void PrintDrivePace(const DrivePace& pace, const Options& options);

// A dry run's end, in the order of the card's paths: every pair it would
// copy (and whether over an existing file), every pair that would meet an
// existing file and need an answer, every card file it leaves out as not
// newer (and with --verbose as already imported), the files that would
// arrive under a new name, and a total line.
void PrintDryRun(const TransferRecord& record, const Options& options);

// The card folders that could not be read and the files not copied for a
// reason other than the chosen mode, on stderr; a dry run has only the
// former.
void PrintProblems(const TransferRecord& record, const Options& options);

}  // namespace qelcopy
