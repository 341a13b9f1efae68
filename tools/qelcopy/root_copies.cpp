/*
 * Picks one destination's verified copies out of a transfer record and sorts them by their path
 * below the root.
 */
#include "root_copies.h"

#include <algorithm>

namespace qelcopy {

std::vector<RootCopy> VerifiedCopiesIn(const std::string& root, std::uint32_t index,
                                       const TransferRecord& record) {
  // The closing slash keeps "/mnt/a" from matching "/mnt/ab/x"; the root "/" already ends in one.
  const std::string prefix = root == "/" ? "/" : root + "/";
  std::vector<RootCopy> copies;
  for (const DestinationCopy& copy : record.destinationCopies()) {
    if (copy.index != index || !copy.verified) continue;
    if (copy.destination.compare(0, prefix.size(), prefix) != 0) continue;
    copies.push_back({copy.destination.substr(prefix.size()), &copy});
  }
  // Copies with equal relative paths stay in the record's order.
  std::stable_sort(copies.begin(), copies.end(),
                   [](const RootCopy& a, const RootCopy& b) { return a.relative < b.relative; });
  return copies;
}

}  // namespace qelcopy
