// Windows: a card volume is asked at its root, and its FAT drivers take
// off the zone offset in force now.
#include "dates_and_checks/card_driver.h"

#include <cstdint>

#include "platform/file_ticks.h"
#include "platform/platform_calls.h"

namespace qel {

// The source with exactly one trailing backslash, as a drive or share root
// must be given.
WString SourceVolumeRoot(const WString& source) {
  WString root = source;
  TrimTrailing(root, WIDE("\\"));
  root += WIDE('\\');
  return root;
}

// FileTimeToLocalFileTime adds the zone offset in force now to any time
// alike: one conversion of a time well inside the range tells it.
bool ReadDriverOffset(const WString& /*root*/, LONG& minutesEast) {
  constexpr std::uint64_t kReference = 400ULL * 365 * 86'400 * kTicksPerSecond;  // about 2000
  constexpr std::int64_t kTicksPerMinute = 60 * kTicksPerSecond;
  const FILETIME reference = FileTimeFromTicks(kReference);
  FILETIME local{};
  if (!platform::api.FileTimeToLocalFileTime(&reference, &local)) return false;
  const std::int64_t shift =
      static_cast<std::int64_t>(TicksOf(local)) - static_cast<std::int64_t>(kReference);
  minutesEast = static_cast<LONG>(shift / kTicksPerMinute);
  return true;
}

}  // namespace qel
