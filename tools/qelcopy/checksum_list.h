// Linux, with --verify: the checksum list of a run in each destination
// root, qelcopy-<YYYYmmdd-HHMMSS>.xxh128, one line for every file verified
// in it (copied, or there already and compared), in the form that
// `xxhsum -H2` writes and `xxhsum -c` checks: the XXH3-128 in hex, two
// spaces and the path relative to the root. That tool reads a line break
// in a name as the end of its line, so such a file is left out of the
// list, and named.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "transfer_record.h"

namespace qelcopy {

// A hash as the list writes it: 32 lowercase hex digits.
std::string HashText(const std::array<std::uint8_t, 16>& hash);

struct ChecksumLists {
  std::vector<std::string> written;   // paths of the lists
  std::vector<std::string> problems;  // for stderr
};

// `roots`: the main destination first, then each backup, as the record's
// destination indexes count them; `started` names the lists.
ChecksumLists WriteChecksumLists(const std::vector<std::string>& roots,
                                 const TransferRecord& record, std::time_t started);

}  // namespace qelcopy
