// On Windows the table holds the system's own functions.
#include "platform/platform_calls.h"

namespace qel::platform {

namespace {

// Entries are matched to the members of Calls by position, so their order must follow its
// declaration.
const Calls kSystemCalls = {
    ::FindFirstFileW,
    ::FindNextFileW,
    ::FindClose,
    ::GetVolumeInformationW,
    ::GetTempFileNameW,
    ::DeleteFileW,
    ::CreateDirectoryW,
    ::GetLastError,
    ::LCMapStringW,
    ::GetLocaleInfoW,
    ::GetDateFormatW,
    ::GetLocalTime,
    ::FileTimeToSystemTime,
    ::FileTimeToLocalFileTime,
    ::SystemTimeToTzSpecificLocalTime,
    ::SystemTimeToFileTime,
    ::SHFileOperationW,
    ::ShellExecuteW,
    ::CreateFileW,
    ::ReadFile,
    ::CloseHandle,
};

}  // namespace

// A copy that can be changed: replacing an entry here leaves kSystemCalls as it was.
Calls api = kSystemCalls;

// Still gives the system's functions after entries of `api` were replaced.
const Calls& systemCalls() { return kSystemCalls; }

}  // namespace qel::platform
