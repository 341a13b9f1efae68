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

}  // namespace qelcopy
