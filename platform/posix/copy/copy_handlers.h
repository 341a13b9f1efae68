// The host's copy handlers (QelSetCopyHandlers in include/qelman.h): the
// questions the Windows shell would ask and the progress it would show
// during SHFileOperationW.
//
// They are process-wide and, as the public header asks, set only while no
// transfer runs; so they are read without a lock. A copy request takes its
// own copy of them when it starts.
#pragma once

#include "qelman.h"

namespace qel::posix {

// The handlers installed now; members are null where none is installed.
const QelCopyHandlers& InstalledCopyHandlers();

}  // namespace qel::posix
