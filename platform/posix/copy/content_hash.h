// XXH3-128 of a file's bytes: of the bytes a copy writes, as they stream
// by, and of a file as the drive holds it, read past the page cache.
#pragma once

#include <xxhash.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/posix/win32_types.h"

namespace qel::posix {

// In the canonical (big-endian) byte order that checksum tools print.
using ContentHash = std::array<std::uint8_t, 16>;

class HashStream {
 public:
  HashStream();
  ~HashStream();
  HashStream(const HashStream&) = delete;
  HashStream& operator=(const HashStream&) = delete;

  void Restart();
  void Add(const void* data, std::size_t size);
  ContentHash Digest() const;

 private:
  XXH3_state_t* state_;
};

// Reads the whole of `file` as the drive holds it and hashes it: it is
// made durable (fdatasync), so that every page it has is clean, then its
// cached pages are dropped (POSIX_FADV_DONTNEED), so that the read
// reaches the drive. `bytes` is what was read.
//
// Dropping the cache, rather than reading with O_DIRECT, because it works
// on every file system a destination may have: tmpfs and many FUSE
// drivers refuse O_DIRECT, and where it is taken it needs buffers, sizes
// and offsets aligned to the device's blocks, which a file's tail is not.
// On tmpfs the page cache is the storage itself, and is what is read.
DWORD HashAsStored(int file, std::vector<char>& buffer, ContentHash& hash, std::uint64_t& bytes);

// HashAsStored in two steps, for a reader that has the drive read `file`
// ahead between them: made durable and dropped, then read and hashed.
DWORD DropAsStored(int file);
DWORD HashDropped(int file, std::vector<char>& buffer, ContentHash& hash, std::uint64_t& bytes);

// The same for the file at `path`, opened for reading.
DWORD HashPathAsStored(const std::string& path, std::vector<char>& buffer, ContentHash& hash);

// The size of the blocks the verifying engine reads and writes.
constexpr std::size_t kVerifiedBlockBytes = std::size_t{4} << 20;

}  // namespace qel::posix
