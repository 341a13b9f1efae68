#include "platform/posix/copy_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/random.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>

namespace qel::posix {

namespace {

// Large enough that a system call per chunk costs nothing next to the data,
// small enough that progress moves and a cancel is heard soon.
constexpr std::size_t kChunkBytes = std::size_t{1} << 20;

// Random names collide only by chance; this many collisions in a row mean
// something else is taking them.
constexpr int kCreateTries = 16;

// Answers of copy_file_range that only say the kernel cannot copy between
// these two files (other file systems, old kernels, special files).
bool KernelCannotCopy(int error) {
  return error == EXDEV || error == ENOSYS || error == EOPNOTSUPP || error == EINVAL;
}

// File systems without Unix permissions (FAT, exFAT, some network shares)
// refuse a mode change; the copy itself is still good.
bool ModeUnsupported(int error) { return error == EPERM || error == EOPNOTSUPP; }

std::uint64_t RandomTag() {
  std::uint64_t tag;
  if (getrandom(&tag, sizeof tag, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof tag)) return tag;
  // No entropy yet (early boot): the exclusive create still keeps names apart.
  static std::atomic<std::uint64_t> counter{0};
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return (static_cast<std::uint64_t>(now.tv_nsec) << 20) ^ static_cast<std::uint64_t>(getpid()) ^
         (++counter << 44);
}

std::string TemporaryName() {
  static const char kHex[] = "0123456789abcdef";
  std::string name = ".~qel-";
  const std::uint64_t tag = RandomTag();
  for (int shift = 60; shift >= 0; shift -= 4) name.push_back(kHex[(tag >> shift) & 0xF]);
  return name + ".part";
}

// Writes all of `data` at `offset`. 0, or the errno of the failure.
int WriteAll(int target, const char* data, std::size_t size, off_t offset) {
  while (size > 0) {
    const ssize_t written = pwrite(target, data, size, offset);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
    offset += written;
  }
  return 0;
}

// Copies one chunk at `offset` through `buffer`. The bytes copied (0 at the
// end of `source`), or -1 with errno set.
ssize_t CopyChunkThroughBuffer(int source, int target, off_t offset, std::vector<char>& buffer) {
  if (buffer.empty()) buffer.resize(kChunkBytes);
  const ssize_t got = pread(source, buffer.data(), buffer.size(), offset);
  if (got <= 0) return got;
  if (const int error = WriteAll(target, buffer.data(), static_cast<std::size_t>(got), offset)) {
    errno = error;
    return -1;
  }
  return got;
}

// Renames without replacing on file systems whose rename cannot refuse an
// existing name: a hard link can, and where there is none either, a check
// just before the rename leaves only a moment's window. 0 or errno.
int PlaceByLink(int folder, const char* from, const char* to) {
  if (linkat(folder, from, folder, to, 0) == 0) {
    unlinkat(folder, from, 0);
    return 0;
  }
  if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) return errno;
  struct stat existing;
  if (fstatat(folder, to, &existing, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
  return renameat(folder, from, folder, to) == 0 ? 0 : errno;
}

int PlaceWithoutReplacing(int folder, const char* from, const char* to) {
  if (renameat2(folder, from, folder, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
  return PlaceByLink(folder, from, to);
}

}  // namespace

DWORD Win32ErrorFromErrno(int error, CopySide side) {
  return Win32ErrorFromErrno(error, side == CopySide::kSource ? ERROR_FILE_NOT_FOUND
                                                              : ERROR_PATH_NOT_FOUND);
}

DWORD OpenSourceFile(const std::string& path, UniqueFd& file, struct stat& status) {
  // Non-blocking, so that a FIFO in place of a picture cannot hang the copy.
  file.Reset(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!file.valid()) return Win32ErrorFromErrno(errno, CopySide::kSource);
  if (fstat(file.get(), &status) != 0) return Win32ErrorFromErrno(errno, CopySide::kSource);
  if (!S_ISREG(status.st_mode)) return ERROR_NOT_SUPPORTED;
  // Back to blocking reads: clears every status flag, of which only
  // O_NONBLOCK was set.
  if (fcntl(file.get(), F_SETFL, 0) != 0) return Win32ErrorFromErrno(errno, CopySide::kSource);
  posix_fadvise(file.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  return ERROR_SUCCESS;
}

DWORD CopyFileData(int source, int target, std::uint64_t expectedSize, std::vector<char>& buffer,
                   const ChunkDone& chunkDone) {
  bool kernelCopy = true;
  off_t offset = 0;
  for (;;) {
    ssize_t copied;
    if (kernelCopy) {
      loff_t in = offset;
      loff_t out = offset;
      copied = copy_file_range(source, &in, target, &out, kChunkBytes, 0);
      if ((copied < 0 && KernelCannotCopy(errno)) ||
          (copied == 0 && static_cast<std::uint64_t>(offset) < expectedSize)) {
        // Some file systems answer 0 instead of an error: read() tells
        // where the file really ends.
        kernelCopy = false;
        continue;
      }
    } else {
      copied = CopyChunkThroughBuffer(source, target, offset, buffer);
    }
    if (copied < 0) {
      if (errno == EINTR) continue;
      return Win32ErrorFromErrno(errno, CopySide::kDestination);
    }
    if (copied == 0) return ERROR_SUCCESS;
    // Writeback starts at once, so the disk writes while the next chunk is
    // copied and the request's final syncfs() has little left to wait for.
    // Not a durability point: that syncfs() reports any failure.
    sync_file_range(target, offset, copied, SYNC_FILE_RANGE_WRITE);
    offset += copied;
    if (!chunkDone(static_cast<std::uint64_t>(offset))) return ERROR_CANCELLED;
  }
}

PartFile::~PartFile() {
  if (!name_.empty() && !placed_) unlinkat(folder_, name_.c_str(), 0);
}

DWORD PartFile::Create() {
  for (int attempt = 0; attempt < kCreateTries; ++attempt) {
    std::string name = TemporaryName();
    const int fd =
        openat(folder_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd >= 0) {
      file_.Reset(fd);
      name_ = std::move(name);
      return ERROR_SUCCESS;
    }
    if (errno != EEXIST) return Win32ErrorFromErrno(errno, CopySide::kDestination);
  }
  return ERROR_GEN_FAILURE;
}

DWORD PartFile::Finish(const struct stat& source) {
  // Permission bits only: set-user-ID and the like from a card are not
  // carried over.
  if (fchmod(file_.get(), source.st_mode & 0777) != 0 && !ModeUnsupported(errno)) {
    return Win32ErrorFromErrno(errno, CopySide::kDestination);
  }
  const timespec times[2] = {{0, UTIME_OMIT}, source.st_mtim};
  if (futimens(file_.get(), times) != 0) return Win32ErrorFromErrno(errno, CopySide::kDestination);
  if (file_.Close() != 0) return Win32ErrorFromErrno(errno, CopySide::kDestination);
  return ERROR_SUCCESS;
}

DWORD PartFile::PutInPlace(const std::string& name, bool replace) {
  const int error = replace
                        ? (renameat(folder_, name_.c_str(), folder_, name.c_str()) == 0 ? 0 : errno)
                        : PlaceWithoutReplacing(folder_, name_.c_str(), name.c_str());
  if (error == EEXIST && !replace) return ERROR_FILE_EXISTS;
  if (error != 0) return Win32ErrorFromErrno(error, CopySide::kDestination);
  placed_ = true;
  return ERROR_SUCCESS;
}

}  // namespace qel::posix
