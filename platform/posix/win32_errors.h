// Win32 error codes for the errno values of failed POSIX calls.
#pragma once

#include "platform/posix/win32_types.h"

namespace qel::posix {

// The Win32 error for `error`; `missing` is the answer for a name that is
// not there (ENOENT), which callers tell apart: a missing file, a missing
// folder on the way to it, or a missing folder that was to be used.
DWORD Win32ErrorFromErrno(int error, DWORD missing);

}  // namespace qel::posix
