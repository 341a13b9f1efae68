// FILETIME (100 ns ticks since 1601-01-01 UTC) and Unix time.
#pragma once

#include <cstdint>
#include <ctime>

#include "platform/file_ticks.h"

namespace qel::posix {

constexpr std::int64_t kSecondsFrom1601To1970 = 11'644'473'600;

// Times before 1601 cannot be expressed and become 1601-01-01.
inline FILETIME FileTimeFromTimespec(const timespec& t) {
  const std::int64_t seconds = static_cast<std::int64_t>(t.tv_sec) + kSecondsFrom1601To1970;
  if (seconds < 0) return FileTimeFromTicks(0);
  return FileTimeFromTicks(static_cast<std::uint64_t>(seconds) * kTicksPerSecond +
                           static_cast<std::uint64_t>(t.tv_nsec / 100));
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
