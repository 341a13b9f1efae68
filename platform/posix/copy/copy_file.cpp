#include "platform/posix/copy/copy_file.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>

#include "platform/posix/fuse_status.h"
#include "platform/posix/kernel_calls.h"
#include "platform/posix/win32_errors.h"

namespace qel::posix {

namespace {

// Large enough that a system call per chunk costs nothing next to the data,
// small enough that progress moves and a cancel is heard soon.
constexpr std::size_t kChunkBytes = std::size_t{1} << 20;

// The bytes to copy next at `offset`, which lies before `expectedSize`:
// up to it, or on to the end where the source gave no size.
std::size_t ChunkAt(off_t offset, std::uint64_t expectedSize) {
  if (expectedSize == 0) return kChunkBytes;
  const std::uint64_t left = expectedSize - static_cast<std::uint64_t>(offset);
  return static_cast<std::size_t>(std::min<std::uint64_t>(kChunkBytes, left));
}

}  // namespace

DWORD WriteAll(int target, const char* data, std::size_t size, off_t offset) {
  while (size > 0) {
    const ssize_t written = Uninterrupted(kernel.pwrite, target, data, size, offset);
    if (written < 0) return DestinationError(errno);
    // A write that takes nothing would never end the loop.
    if (written == 0) return ERROR_DISK_FULL;
    data += written;
    size -= static_cast<std::size_t>(written);
    offset += written;
  }
  return ERROR_SUCCESS;
}

namespace {

// Copies up to `size` bytes at `offset` through `buffer`; `copied` is 0 at
// the end of `source`.
DWORD CopyChunkThroughBuffer(int source, int target, off_t offset, std::size_t size,
                             std::vector<char>& buffer, std::size_t& copied) {
  if (buffer.empty()) buffer.resize(kChunkBytes);
  const ssize_t got = Uninterrupted(kernel.pread, source, buffer.data(), size, offset);
  if (got < 0) return SourceError(errno);
  copied = static_cast<std::size_t>(got);
  return WriteAll(target, buffer.data(), copied, offset);
}

// Copies up to `size` bytes at `offset` in the kernel. False in
// `supported` when the kernel fails, or says nothing is left before
// `expectedSize`: the chunk is then copied again through read() and
// write(). Some file systems answer 0 instead of an error, and read()
// tells where the file really ends; an error (other file systems, old
// kernels, a drive that failed) names neither file, and their answers
// tell whether the card or the destination failed.
void CopyChunkInKernel(int source, int target, off_t offset, std::size_t size,
                       std::uint64_t expectedSize, std::size_t& copied, bool& supported) {
  off_t in = offset;
  off_t out = offset;
  const ssize_t done = Uninterrupted(kernel.copy_file_range, source, &in, target, &out, size, 0u);
  supported = done > 0 || (done == 0 && static_cast<std::uint64_t>(offset) >= expectedSize);
  copied = supported ? static_cast<std::size_t>(done) : 0;
}

}  // namespace

DWORD OpenSourceFile(const std::string& path, UniqueFd& file, struct stat& status) {
  // Non-blocking, so that a FIFO in place of a picture cannot hang the copy.
  file.Reset(Uninterrupted(kernel.openat, AT_FDCWD, path.c_str(),
                           O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, mode_t{0}));
  if (!file.valid()) return SourceError(errno);
  if (Uninterrupted(kernel.fstat, file.get(), &status) != 0) return SourceError(errno);
  if (!S_ISREG(status.st_mode)) return ERROR_NOT_SUPPORTED;
  // The size the copy ends at: on a FUSE drive the kernel's may be where an
  // earlier read of a damaged file ended (fuse_status.h).
  if (OnFuseDrive(file.get(), status.st_dev) &&
      DriverStatus(file.get(), status) != 0) {
    return SourceError(errno);
  }
  // Back to blocking reads: clears every status flag, of which only
  // O_NONBLOCK was set. Needed for regular files too: FUSE hands each read
  // the file's flags, and its daemon (MTP, exFAT, NTFS drivers) may answer
  // a non-blocking one with EAGAIN.
  if (Uninterrupted(kernel.fcntl, file.get(), F_SETFL, 0) != 0) return SourceError(errno);
  // Advice only.
  if (static_cast<std::uint64_t>(status.st_size) >= kLargeFileBytes) {
    posix_fadvise(file.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  }
  return ERROR_SUCCESS;
}

DWORD CopyFileData(int source, int target, std::uint64_t openedSize, std::uint64_t leastSize,
                   std::vector<char>& buffer, const ChunkDone& chunkDone) {
  const std::uint64_t whole = std::max(openedSize, leastSize);
  bool kernelCopy = true;
  off_t offset = 0;
  for (;;) {
    const std::size_t size = ChunkAt(offset, openedSize);
    std::size_t copied = 0;
    DWORD error = ERROR_SUCCESS;
    if (kernelCopy) {
      CopyChunkInKernel(source, target, offset, size, openedSize, copied, kernelCopy);
      if (!kernelCopy) continue;
    } else {
      error = CopyChunkThroughBuffer(source, target, offset, size, buffer, copied);
    }
    if (error != ERROR_SUCCESS) return error;
    if (copied == 0) break;
    // Writeback starts at once, so the disk writes while the next chunk is
    // copied and the request's final sync has little left to wait for.
    // Not a durability point: that sync reports any failure.
    if (openedSize >= kLargeFileBytes) {
      Uninterrupted(kernel.sync_file_range, target, offset, static_cast<off_t>(copied),
                    SYNC_FILE_RANGE_WRITE);
    }
    offset += static_cast<off_t>(copied);
    if (!chunkDone(static_cast<std::uint64_t>(offset))) return ERROR_CANCELLED;
    // Done at the size the source had when opened, without a call more to
    // hear that nothing follows.
    if (openedSize > 0 && static_cast<std::uint64_t>(offset) >= openedSize) break;
  }
  return static_cast<std::uint64_t>(offset) >= whole ? ERROR_SUCCESS : ERROR_HANDLE_EOF;
}

}  // namespace qel::posix
