// On Linux the tables hold the platform layer's own implementations.
#include "platform/platform_calls.h"
#include "platform/posix/linux_calls.h"
#include "platform/posix/posix_calls.h"

namespace qel::platform {

namespace {

// Filled by position, so the order must be that of the fields of Calls. FindClose and CloseHandle
// have the same signature: swapped, they would still compile, and each would be handed the other's
// handles.
const Calls kSystemCalls = {
    posix::FindFirstFileW,
    posix::FindNextFileW,
    posix::FindClose,
    posix::GetVolumeInformationW,
    posix::GetTempFileNameW,
    posix::DeleteFileW,
    posix::CreateDirectoryW,
    posix::GetLastError,
    posix::LCMapStringW,
    posix::GetLocaleInfoW,
    posix::GetDateFormatW,
    posix::GetLocalTime,
    posix::FileTimeToSystemTime,
    posix::FileTimeToLocalFileTime,
    posix::SystemTimeToTzSpecificLocalTime,
    posix::SystemTimeToFileTime,
    posix::SHFileOperationW,
    posix::ShellExecuteW,
    posix::CreateFileW,
    posix::ReadFile,
    posix::CloseHandle,
};

const LinuxCalls kLinuxCalls = {
    posix::GetFatTimeOffset,
    posix::GetFileTimeGranularity,
};

}  // namespace

// Starts as a copy, so an entry replaced here leaves kSystemCalls, and what systemCalls() returns,
// as they were.
Calls api = kSystemCalls;

const Calls& systemCalls() { return kSystemCalls; }

LinuxCalls linuxApi = kLinuxCalls;

const LinuxCalls& linuxSystemCalls() { return kLinuxCalls; }

}  // namespace qel::platform
