// A copy read back from its drive and compared with the card file's hash
// (content_hash.h): on whichever thread writes that drive. Each call
// takes a destination whose folder is open.
#pragma once

#include <vector>

#include "platform/posix/copy/content_hash.h"
#include "platform/posix/copy/file_copy.h"
#include "platform/posix/unique_fd.h"

namespace qel::posix {

// What a file holds as its drive reads it, against the card file's.
enum class Stored { kSame, kOther, kUnread };

Stored CompareOnDrive(const CopyTarget& target, const ContentHash& hash,
                      std::vector<char>& buffer);

// A copy placed at `target`, about to be read back: opened by its path,
// made durable, dropped from the cache, and its reading from the drive
// started (POSIX_FADV_WILLNEED), so that the drive reads it while the
// copies before it are compared. Invalid where any of that failed, and
// then ReadBack does it all itself.
UniqueFd ReadAhead(const CopyTarget& target);

// Reads back `copy`'s copy just placed at `target`, through `ahead` where
// ReadAhead opened it. One that differs, or cannot be read, is removed and
// written and read once more; when that one differs too it is removed and
// `target` fails with QEL_ERROR_COPY_DIFFERS.
void ReadBack(FileCopy& copy, CopyTarget& target, std::vector<char>& buffer,
              UniqueFd ahead = UniqueFd());

}  // namespace qel::posix
