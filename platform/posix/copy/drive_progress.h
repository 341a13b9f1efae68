// The host's drive progress handler (QelSetDriveProgressHandler in
// include/qelman.h): how far each destination of a verified or backed up
// copy is. Process-wide and set only while no transfer runs, as the copy
// handlers (copy_handlers.h), so it is read without a lock.
#pragma once

#include <vector>

#include "qelman.h"

namespace qel::posix {

// Tells the installed handler, where there is one, about `drives`.
void ReportDrives(const std::vector<QelDriveProgress>& drives);

}  // namespace qel::posix
