// FILETIME (100 ns ticks since 1601-01-01 UTC) and Unix time.
#pragma once

#include <cstdint>
#include <ctime>
#include <limits>

#include "platform/file_ticks.h"

namespace qel::posix {

constexpr std::int64_t kSecondsFrom1601To1970 = 11'644'473'600;

// Every FILETIME is a time_t, so only the other direction can overflow.
static_assert(std::numeric_limits<time_t>::max() >=
                  std::numeric_limits<std::uint64_t>::max() / kTicksPerSecond,
              "time_t must be 64 bits wide");

// `t` as the kernel reports it (0 <= tv_nsec < 1e9). Times before 1601
// become 1601-01-01. Times after the last FILETIME become the last one,
// whose top bit is set: like every time from 30828 on, no calendar
// conversion accepts it, so such a file has no date.
inline FILETIME FileTimeFromTimespec(const timespec& t) {
  constexpr std::uint64_t kLastTicks = std::numeric_limits<std::uint64_t>::max();
  if (t.tv_sec < -kSecondsFrom1601To1970) return FileTimeFromTicks(0);
  // Unsigned, so even the largest time_t adds without overflow.
  const std::uint64_t seconds =
      static_cast<std::uint64_t>(t.tv_sec) + std::uint64_t{kSecondsFrom1601To1970};
  const auto fraction = static_cast<std::uint64_t>(t.tv_nsec / 100);
  if (seconds > (kLastTicks - fraction) / kTicksPerSecond) return FileTimeFromTicks(kLastTicks);
  return FileTimeFromTicks(seconds * kTicksPerSecond + fraction);
}

inline timespec TimespecFromFileTime(const FILETIME& time) {
  const std::uint64_t ticks = TicksOf(time);
  timespec t{};
  t.tv_sec = static_cast<time_t>(static_cast<std::int64_t>(ticks / kTicksPerSecond) -
                                 kSecondsFrom1601To1970);
  t.tv_nsec = static_cast<long>(ticks % kTicksPerSecond) * 100;
  return t;
}

}  // namespace qel::posix
