// Linux, with --verify: the copies of a run that one destination root
// holds verified, by their paths below it, as the records kept in that
// root (checksum list, media hash history) list them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "transfer_record.h"

namespace qelcopy {

struct RootCopy {
  std::string relative;  // below the root, '/' between its parts
  const DestinationCopy* copy;
};

// The copies of `record` verified at destination `index` (0 the main
// destination, k the k-th backup) below `root`, sorted by relative path.
std::vector<RootCopy> VerifiedCopiesIn(const std::string& root, std::uint32_t index,
                                       const TransferRecord& record);

}  // namespace qelcopy
