// Win32 error codes for the errno values of failed POSIX calls.
#pragma once

#include <string>

#include "platform/posix/win32_types.h"

namespace qel::posix {

// The Win32 error for `error`; `missing` is the answer for a name that is
// not there (ENOENT), which callers tell apart: a missing file, a missing
// folder on the way to it, or a missing folder that was to be used.
DWORD Win32ErrorFromErrno(int error, DWORD missing);

// Why a name of `folder` (a Linux path up to and with its last separator,
// or empty for the working folder) is not there, as Windows tells it:
// ERROR_FILE_NOT_FOUND where the folder is, ERROR_PATH_NOT_FOUND where it
// is not. Asks the kernel once.
DWORD MissingNameError(const std::string& folder);

// The same for the two ends of a copy: a missing name is a missing file at
// the source, a missing folder at the destination; a drive that fails or
// is gone (EIO, a FUSE driver that ended) is a read fault at the source
// and a write fault at the destination. Each also keeps `error` as the
// thread's latest cause (TakeLatestCause), so that the copy engine can
// tell its host the Linux cause of a failed file.
DWORD SourceError(int error);
DWORD DestinationError(int error);

// The errno behind the latest SourceError or DestinationError of this
// thread, or 0; cleared by the call.
int TakeLatestCause();

}  // namespace qel::posix
