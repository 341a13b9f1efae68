/*
 * Hashes bytes through one streaming XXH3 state, and files by reading them block by block into
 * such a stream. HashPathAsStored opens a file for HashAsStored, which runs DropAsStored and then
 * HashDropped; in the other order the read could be answered from the page cache. Failures come
 * back as Win32 error codes.
 */
#include "platform/posix/copy/content_hash.h"

#include <fcntl.h>

#include <cerrno>
#include <new>

#include "platform/posix/kernel_calls.h"
#include "platform/posix/unique_fd.h"
#include "platform/posix/win32_errors.h"

namespace qel::posix {

HashStream::HashStream() : state_(XXH3_createState()) {
  if (state_ == nullptr) throw std::bad_alloc();
  Restart();
}

HashStream::~HashStream() { XXH3_freeState(state_); }

void HashStream::Restart() { XXH3_128bits_reset(state_); }

void HashStream::Add(const void* data, std::size_t size) { XXH3_128bits_update(state_, data, size); }

ContentHash HashStream::Digest() const {
  XXH128_canonical_t canonical;
  XXH128_canonicalFromHash(&canonical, XXH3_128bits_digest(state_));
  ContentHash hash;
  static_assert(sizeof canonical.digest == sizeof hash);
  for (std::size_t i = 0; i < hash.size(); ++i) hash[i] = canonical.digest[i];
  return hash;
}

DWORD HashAsStored(int file, std::vector<char>& buffer, ContentHash& hash, std::uint64_t& bytes) {
  if (const DWORD error = DropAsStored(file)) return error;
  return HashDropped(file, buffer, hash, bytes);
}

DWORD DropAsStored(int file) {
  // A card on a read-only mount has nothing to write back, which some
  // file systems answer with EROFS or EINVAL.
  if (Uninterrupted(kernel.fdatasync, file) != 0 && errno != EROFS && errno != EINVAL) {
    return DestinationError(errno);
  }
  if (kernel.posix_fadvise(file, 0, 0, POSIX_FADV_DONTNEED) != 0) return SourceError(errno);
  return ERROR_SUCCESS;
}

DWORD HashDropped(int file, std::vector<char>& buffer, ContentHash& hash, std::uint64_t& bytes) {
  // Grown but never shrunk, so a caller that passes the same buffer for many files allocates once.
  if (buffer.size() < kVerifiedBlockBytes) buffer.resize(kVerifiedBlockBytes);
  HashStream stream;
  bytes = 0;
  for (;;) {
    // Reads at its own offset, so the descriptor's position neither matters nor moves, and a short
    // read resumes where it ended. A 10 MiB file takes reads of 4, 4 and 2 MiB if none falls
    // short, then one of 0 that ends the loop.
    const ssize_t got = Uninterrupted(kernel.pread, file, buffer.data(), buffer.size(),
                                      static_cast<off_t>(bytes));
    if (got < 0) return SourceError(errno);
    if (got == 0) break;
    stream.Add(buffer.data(), static_cast<std::size_t>(got));
    bytes += static_cast<std::uint64_t>(got);
  }
  hash = stream.Digest();
  return ERROR_SUCCESS;
}

DWORD HashPathAsStored(const std::string& path, std::vector<char>& buffer, ContentHash& hash) {
  // With O_NOFOLLOW, a path whose last component is a symbolic link fails to open instead of
  // having its target hashed.
  UniqueFd file(Uninterrupted(kernel.openat, AT_FDCWD, path.c_str(),
                              O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, mode_t{0}));
  if (!file.valid()) return SourceError(errno);
  std::uint64_t bytes = 0;
  return HashAsStored(file.get(), buffer, hash, bytes);
}

}  // namespace qel::posix
