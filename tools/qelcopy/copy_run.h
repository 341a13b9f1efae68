// The parts of a run that differ between the systems, one file for each:
// the Windows shell copies in its own windows and tells its host nothing
// of each file (copy_win32.cpp); the Linux copy engine asks qelcopy its
// questions and tells it each outcome (copy_posix.cpp).
#pragma once

#include "library.h"
#include "options.h"

namespace qelcopy {

// Copies the card at options.source into options.destination, tells of
// the copy as the options ask, and gives the run's exit status.
int Copy(const QelLibrary& library, IQelMan& manager, const Options& options);

// Why the file browser may not have opened the destination, in words.
const char* BrowserFailureHint();

}  // namespace qelcopy
