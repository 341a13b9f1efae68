#include "platform/posix/win32_errors.h"

#include <cerrno>

namespace qel::posix {

DWORD Win32ErrorFromErrno(int error, DWORD missing) {
  switch (error) {
    case ENOENT: return missing;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES: case EPERM: case EISDIR: return ERROR_ACCESS_DENIED;
    case EROFS: return ERROR_WRITE_PROTECT;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case ENOSPC: case EDQUOT: return ERROR_DISK_FULL;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EBUSY: return ERROR_SHARING_VIOLATION;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case EBADF: return ERROR_INVALID_HANDLE;
    default: return ERROR_GEN_FAILURE;
  }
}

namespace {

thread_local int latestCause = 0;

// A drive that answers with an I/O error, or whose driver is gone.
bool DriveFailed(int error) {
  return error == EIO || error == ENOTCONN || error == ENODEV || error == ENXIO;
}

}  // namespace

DWORD SourceError(int error) {
  latestCause = error;
  return DriveFailed(error) ? ERROR_READ_FAULT : Win32ErrorFromErrno(error, ERROR_FILE_NOT_FOUND);
}

DWORD DestinationError(int error) {
  latestCause = error;
  return DriveFailed(error) ? ERROR_WRITE_FAULT : Win32ErrorFromErrno(error, ERROR_PATH_NOT_FOUND);
}

int TakeLatestCause() {
  const int cause = latestCause;
  latestCause = 0;
  return cause;
}

}  // namespace qel::posix
