// What a transfer would copy, copying nothing.
//
// The pairs come from the library's own collector, compiled into the tool
// from the library's sources: the host interface has no planning
// operation, and the collector is what decides every pair of a real
// transfer. Nothing is checked, made or copied; the destination is only
// read, where skip-not-older compares times.
#pragma once

#include "qelman.h"
#include "text.h"

namespace qelcopy {

// Prints each planned pair and a total line; returns the collector's
// result (0, or why no plan could be made).
QelTransferResult PrintPlannedCopies(const TransferOptions& options, const Text& source,
                                     const Text& destination);

}  // namespace qelcopy
