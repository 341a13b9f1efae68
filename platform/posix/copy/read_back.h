// A copy read back from its drive and compared with the card file's hash
// (content_hash.h): on whichever thread writes that drive. Each call
// takes a destination whose folder is open.
#pragma once

#include <vector>

#include "platform/posix/copy/content_hash.h"
#include "platform/posix/copy/file_copy.h"

namespace qel::posix {

// What a file holds as its drive reads it, against the card file's.
enum class Stored { kSame, kOther, kUnread };

Stored CompareOnDrive(const CopyTarget& target, const ContentHash& hash,
                      std::vector<char>& buffer);

// Reads back `copy`'s copy just placed at `target`. One that differs, or
// cannot be read, is removed and written and read once more; when that
// one differs too it is removed and `target` fails with
// QEL_ERROR_COPY_DIFFERS.
void ReadBack(FileCopy& copy, CopyTarget& target, std::vector<char>& buffer);

}  // namespace qel::posix
