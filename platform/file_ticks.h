// A FILETIME as one number: 100 ns ticks since 1601-01-01 UTC.
#pragma once

#include <cstdint>

#include "platform/win32_headers.h"

namespace qel {

constexpr std::int64_t kTicksPerSecond = 10'000'000;

inline std::uint64_t TicksOf(const FILETIME& time) {
  return (std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
}

inline FILETIME FileTimeFromTicks(std::uint64_t ticks) {
  return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

}  // namespace qel
