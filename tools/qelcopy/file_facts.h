// Linux: what the replace question shows of a file, and what "update"
// compares.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace qelcopy {

struct FileFacts {
  std::uint64_t size = 0;
  struct timespec lastWrite = {};
};

// The facts of the file at the Linux path `path`; false when it cannot be
// examined.
bool ReadFileFacts(const char* path, FileFacts& facts);

// True when `a` was last written after `b`.
bool WrittenLater(const FileFacts& a, const FileFacts& b);

// "update": true when the card file at `source` was last written after
// the file at `destination`, both of which can be examined.
bool CardIsNewer(const char* source, const char* destination);

// "2013-05-14 14:00:07", in local time.
std::string FormatLastWrite(const FileFacts& facts);

}  // namespace qelcopy
