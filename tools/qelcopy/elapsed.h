// How long a step of the run took, on a clock that a change of the
// system time does not move.
#pragma once

#include <chrono>

namespace qelcopy {

using Clock = std::chrono::steady_clock;

inline double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace qelcopy
