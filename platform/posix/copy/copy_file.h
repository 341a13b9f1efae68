// Reading a card file and copying its data, as the copy engine behind
// SHFileOperationW does it. Where the copy is written until it is complete
// is part_file.h's concern.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/posix/unique_fd.h"
#include "platform/posix/win32_types.h"

namespace qel::posix {

// Files from this size on are read with sequential readahead advice and
// have their writeback started chunk by chunk. Smaller ones are left to the
// request's final sync, which writes them together: for them a submission
// each costs more than it overlaps, while larger files gain from it; and a
// read or two takes all of them, readahead or not. Smaller ones may also be
// copied ahead on threads of their own (copies_ahead.h).
constexpr std::uint64_t kLargeFileBytes = std::uint64_t{64} << 10;

// Opens `path` for reading. Only regular files are copied; anything else
// (a folder, a device) fails with ERROR_NOT_SUPPORTED.
DWORD OpenSourceFile(const std::string& path, UniqueFd& file, struct stat& status);

// Writes all of `data` at `offset` of `target`.
DWORD WriteAll(int target, const char* data, std::size_t size, off_t offset);

// Called after each chunk with the bytes copied so far; false cancels.
using ChunkDone = std::function<bool(std::uint64_t copied)>;

// Copies `source` from its start into the empty `target`: `openedSize`
// bytes, its size when it was opened. What a file grows by while it is
// copied is not copied. A size of 0 says nothing (some file systems give
// none): such a source is copied to its end. A source that ends before
// `openedSize`, or before `leastSize` (the size the collection saw, or 0),
// is short, as a damaged card file whose data ends before its listed size:
// ERROR_HANDLE_EOF. `buffer` serves when the kernel cannot copy between
// the two files itself. ERROR_CANCELLED when `chunkDone` cancelled.
DWORD CopyFileData(int source, int target, std::uint64_t openedSize, std::uint64_t leastSize,
                   std::vector<char>& buffer, const ChunkDone& chunkDone);

}  // namespace qel::posix
