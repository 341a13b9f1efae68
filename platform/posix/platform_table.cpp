// On Linux the table holds the platform layer's own implementations.
#include "platform/platform_calls.h"
#include "platform/posix/posix_calls.h"

namespace qel::platform {

namespace {

const Calls kSystemCalls = {
    posix::FindFirstFileW,
    posix::FindNextFileW,
    posix::FindClose,
    posix::GetVolumeInformationW,
    posix::GetTempFileNameW,
    posix::DeleteFileW,
    posix::CreateDirectoryW,
    posix::GetLastError,
    posix::GetFatTimeOffset,
    posix::GetFileTimeGranularity,
    posix::LCMapStringW,
    posix::GetLocaleInfoW,
    posix::GetDateFormatW,
    posix::GetLocalTime,
    posix::FileTimeToSystemTime,
    posix::FileTimeToLocalFileTime,
    posix::SystemTimeToTzSpecificLocalTime,
    posix::SHFileOperationW,
    posix::ShellExecuteW,
};

}  // namespace

Calls api = kSystemCalls;

const Calls& systemCalls() { return kSystemCalls; }

}  // namespace qel::platform
