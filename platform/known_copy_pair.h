// What the library knows of one pair of a copy request when it makes it.
//
// The collected list keeps one for each file beside the joined paths; the
// Linux copy request carries the array (platform/posix/win32_types.h), so
// that the copy neither looks at every source again for its plan and
// progress totals nor scans the lists for where each path ends.
#pragma once

#include <cstdint>

struct KnownCopyPair {
  std::uint64_t sourceSize;         // when it was collected
  std::uint32_t sourceLength;       // units of its path in pFrom, before the NUL
  std::uint32_t destinationLength;  // units of its path in pTo, before the NUL
};
