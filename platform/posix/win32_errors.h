// Win32 error codes for the errno values of failed POSIX calls.
#pragma once

#include "platform/posix/win32_types.h"

namespace qel::posix {

// The Win32 error for `error`; `missing` is the answer for a name that is
// not there (ENOENT), which callers tell apart: a missing file, a missing
// folder on the way to it, or a missing folder that was to be used.
DWORD Win32ErrorFromErrno(int error, DWORD missing);

// The same for the two ends of a copy: a missing name is a missing file at
// the source, a missing folder at the destination.
inline DWORD SourceError(int error) { return Win32ErrorFromErrno(error, ERROR_FILE_NOT_FOUND); }
inline DWORD DestinationError(int error) {
  return Win32ErrorFromErrno(error, ERROR_PATH_NOT_FOUND);
}

}  // namespace qel::posix
