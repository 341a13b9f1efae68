// Linux: the order in which a summary lists a transfer's files, that of
// their card paths, found for 100,000 paths at a time.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace qelcopy {

// The indices of `paths` in the bytewise order of the paths (as
// std::string compares them), equal paths in their given order.
std::vector<std::uint32_t> SortedOrder(const std::vector<std::string_view>& paths);

}  // namespace qelcopy
