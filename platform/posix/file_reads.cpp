// CreateFileW, ReadFile and CloseHandle over open, pread and close, for
// the reads the library makes: an existing file opened for reading
// (GENERIC_READ, OPEN_EXISTING; Linux lets other programs read, write and
// delete it meanwhile, whatever the share mode), read at the offset an
// OVERLAPPED names, as a handle opened without FILE_FLAG_OVERLAPPED reads.
// Each read goes through the page cache, so that a copy of the file that
// follows takes what was read from memory. The handle holds the
// descriptor; a folder opens as on Windows it does not, and each read of
// it fails with ERROR_ACCESS_DENIED.
#include "platform/posix/file_reads.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/posix/kernel_calls.h"
#include "platform/posix/path_names.h"
#include "platform/posix/posix_calls.h"
#include "platform/posix/win32_errors.h"

namespace qel::posix {

namespace {

// Descriptor 0 must not give the null handle, which Windows hands out
// for none.
HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(fd) + 1); }

int DescriptorOf(HANDLE handle) {
  return static_cast<int>(reinterpret_cast<std::uintptr_t>(handle) - 1);
}

bool IsFileHandle(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }

template <typename Result>
Result Fail(DWORD error, Result result) {
  SetLastError(error);
  return result;
}

}  // namespace

HANDLE CreateFileW(LPCWSTR fileName, DWORD desiredAccess, DWORD /*shareMode*/,
                   LPSECURITY_ATTRIBUTES securityAttributes, DWORD creationDisposition,
                   DWORD /*flagsAndAttributes*/, HANDLE templateFile) {
  if (fileName == nullptr || desiredAccess != GENERIC_READ || securityAttributes != nullptr ||
      creationDisposition != OPEN_EXISTING || templateFile != nullptr) {
    return Fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
  }
  std::string path;
  if (!PathToPosix(fileName, path)) return Fail(ERROR_INVALID_NAME, INVALID_HANDLE_VALUE);
  const std::size_t slash = path.find_last_of('/');
  const std::string_view folder(path.data(), slash == std::string::npos ? 0 : slash + 1);
  return OpenFileIn(AT_FDCWD, path.c_str(), folder);
}

HANDLE OpenFileIn(int folder, const char* name, std::string_view folderPath) {
  const int fd = Uninterrupted(kernel.openat, folder, name, O_RDONLY | O_CLOEXEC, mode_t{0});
  if (fd >= 0) return HandleOf(fd);
  const int error = errno;
  if (error == ENOENT) {
    return Fail(MissingNameError(std::string(folderPath)), INVALID_HANDLE_VALUE);
  }
  return Fail(SourceError(error), INVALID_HANDLE_VALUE);
}

HANDLE OpenRegularFileIn(int folder, const char* name, struct stat& status) {
  // The entry may have become something else since it was listed: a link
  // is not followed, and a FIFO or terminal neither blocks the open nor
  // becomes the process's terminal.
  const int fd = Uninterrupted(kernel.openat, folder, name,
                               O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, mode_t{0});
  if (fd < 0) return INVALID_HANDLE_VALUE;
  if (Uninterrupted(kernel.fstat, fd, &status) == 0 && S_ISREG(status.st_mode)) return HandleOf(fd);
  kernel.close(fd);
  return INVALID_HANDLE_VALUE;
}

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, DWORD* bytesRead,
              LPOVERLAPPED overlapped) {
  if (bytesRead != nullptr) *bytesRead = 0;
  if (!IsFileHandle(file)) return Fail(ERROR_INVALID_HANDLE, FALSE);
  if (buffer == nullptr || bytesRead == nullptr || overlapped == nullptr) {
    return Fail(ERROR_INVALID_PARAMETER, FALSE);
  }
  const std::uint64_t offset = (std::uint64_t{overlapped->OffsetHigh} << 32) | overlapped->Offset;
  auto* bytes = static_cast<char*>(buffer);
  DWORD done = 0;
  // A pipe or a drive that fails part way may answer short; a file
  // answers short only at its end.
  while (done < bytesToRead) {
    const ssize_t got =
        Uninterrupted(kernel.pread, DescriptorOf(file), bytes + done,
                      std::size_t{bytesToRead - done}, static_cast<off_t>(offset + done));
    if (got < 0) {
      if (done > 0) break;
      return Fail(SourceError(errno), FALSE);
    }
    if (got == 0) break;
    done += static_cast<DWORD>(got);
  }
  *bytesRead = done;
  // A read that starts at or past the end fails so, as with an OVERLAPPED.
  if (done == 0 && bytesToRead > 0) return Fail(ERROR_HANDLE_EOF, FALSE);
  return TRUE;
}

BOOL CloseHandle(HANDLE object) {
  if (!IsFileHandle(object)) return Fail(ERROR_INVALID_HANDLE, FALSE);
  // Linux releases the descriptor also when close reports an error.
  kernel.close(DescriptorOf(object));
  return TRUE;
}

}  // namespace qel::posix
