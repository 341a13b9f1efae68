// Zone files (TZif, version 1) of made-up zones, for conversions in zones
// no real one is like.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qel::test {

// A zone of offsets from UTC, in seconds: `offsets[0]` before the first
// change and from each change `changes[i]` (seconds since 1970, in time
// order) on, `offsets[i + 1]`.
std::string ZoneFile(const std::vector<std::int32_t>& changes, const std::vector<std::int32_t>& offsets);

}  // namespace qel::test
