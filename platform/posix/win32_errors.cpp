/*
 * Maps errno values to Win32 codes through one switch, where the caller supplies the answer for
 * ENOENT. The two functions for the ends of a copy first store the raw errno per thread, then pick
 * a read or write fault for a failed drive and leave the rest to the switch. A later failure on
 * the same thread overwrites the stored value, so it has to be taken before then, on that thread.
 */
#include "platform/posix/win32_errors.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/posix/initial_exec_tls.h"
#include "platform/posix/kernel_calls.h"

#include "qelman.h"

namespace qel::posix {

// The codes hosts receive are the ones the public header names.
static_assert(ERROR_FILE_NOT_FOUND == QEL_ERROR_FILE_NOT_FOUND);
static_assert(ERROR_PATH_NOT_FOUND == QEL_ERROR_PATH_NOT_FOUND);
static_assert(ERROR_ACCESS_DENIED == QEL_ERROR_ACCESS_DENIED);
static_assert(ERROR_INVALID_HANDLE == QEL_ERROR_INVALID_HANDLE);
static_assert(ERROR_NOT_ENOUGH_MEMORY == QEL_ERROR_NOT_ENOUGH_MEMORY);
static_assert(ERROR_WRITE_PROTECT == QEL_ERROR_WRITE_PROTECT);
static_assert(ERROR_GEN_FAILURE == QEL_ERROR_GEN_FAILURE);
static_assert(ERROR_SHARING_VIOLATION == QEL_ERROR_SHARING_VIOLATION);
static_assert(ERROR_NOT_SUPPORTED == QEL_ERROR_NOT_SUPPORTED);
static_assert(ERROR_FILE_EXISTS == QEL_ERROR_FILE_EXISTS);
static_assert(ERROR_INVALID_PARAMETER == QEL_ERROR_INVALID_PARAMETER);
static_assert(ERROR_DISK_FULL == QEL_ERROR_DISK_FULL);
static_assert(ERROR_INVALID_NAME == QEL_ERROR_INVALID_NAME);
static_assert(ERROR_ALREADY_EXISTS == QEL_ERROR_ALREADY_EXISTS);
static_assert(ERROR_FILENAME_EXCED_RANGE == QEL_ERROR_FILENAME_EXCED_RANGE);
static_assert(ERROR_CANCELLED == QEL_ERROR_CANCELLED);

DWORD Win32ErrorFromErrno(int error, DWORD missing) {
  switch (error) {
    case ENOENT: return missing;
    // Fixed whatever `missing` is, so CreateTempFile tests for ENOTDIR itself before it calls
    // here.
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

DWORD MissingNameError(const std::string& folder) {
  struct stat st;
  // An empty path would fail with ENOENT, hence "."; flags of 0 follow a symbolic link to its
  // folder. `st` is read only after the call succeeded, as it is unset otherwise.
  const bool there = Uninterrupted(kernel.fstatat, AT_FDCWD, folder.empty() ? "." : folder.c_str(),
                                   &st, 0) == 0 &&
                     S_ISDIR(st.st_mode);
  // Any failure of the look, a refused one included, counts as a missing folder.
  return there ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}

namespace {

QEL_INITIAL_EXEC_TLS thread_local int latestCause = 0;

// A drive that answers with an I/O error, or whose driver is gone.
bool DriveFailed(int error) {
  return error == EIO || error == ENOTCONN || error == ENODEV || error == ENXIO;
}

}  // namespace

DWORD SourceError(int error) {
  // Kept raw because the mapping loses detail: EACCES and EPERM both become 5.
  latestCause = error;
  // Drive failures are tested first, since the switch would turn EIO into ERROR_GEN_FAILURE (31)
  // instead of 30.
  return DriveFailed(error) ? ERROR_READ_FAULT : Win32ErrorFromErrno(error, ERROR_FILE_NOT_FOUND);
}

DWORD DestinationError(int error) {
  latestCause = error;
  return DriveFailed(error) ? ERROR_WRITE_FAULT : Win32ErrorFromErrno(error, ERROR_PATH_NOT_FOUND);
}

int TakeLatestCause() {
  const int cause = latestCause;
  // Without the reset, a later failure that stored no errno would be reported with this old one.
  latestCause = 0;
  return cause;
}

}  // namespace qel::posix
