#include "dates_and_checks/card_clock.h"

#include <cstdint>

#include "platform/platform_calls.h"
#ifdef _WIN32
#include "platform/file_ticks.h"
#endif

namespace qel {

namespace {

// The names Windows gives its FAT-family file systems; the Linux layer
// names the kernel's FAT and exFAT drivers alike.
bool IsFatFamily(WStringView fileSystem) {
  return fileSystem == WIDE("FAT") || fileSystem == WIDE("FAT32") || fileSystem == WIDE("exFAT");
}

// Where the source's volume is asked: on Windows the source with exactly
// one trailing backslash, as a drive or share root must be given; on
// Linux, where every folder answers for its file system, the source
// folder itself.
WString SourceVolumeRoot(const WString& source) {
#ifdef _WIN32
  WString root = source;
  TrimTrailing(root, WIDE("\\"));
  root += WIDE('\\');
  return root;
#else
  return source;
#endif
}

#ifdef _WIN32
// Windows' FAT drivers take off the zone offset in force now, which
// FileTimeToLocalFileTime adds to any time alike: one conversion of a
// time well inside the range tells it.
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
#else
bool ReadDriverOffset(const WString& root, LONG& minutesEast) {
  return platform::api.GetFatTimeOffset(root.c_str(), &minutesEast) != FALSE;
}
#endif

}  // namespace

bool ReadCardClock(const WString& source, CardClock& clock) {
  const WString root = SourceVolumeRoot(source);
  WCHAR fileSystem[MAX_PATH + 1] = {};
  if (!platform::api.GetVolumeInformationW(root.c_str(), nullptr, 0, nullptr, nullptr, nullptr,
                                           fileSystem, MAX_PATH + 1)) {
    return false;
  }
  clock = CardClock{};
  if (!IsFatFamily(fileSystem)) return true;
  clock.wallClock = true;
  return ReadDriverOffset(root, clock.offsetMinutes);
}

}  // namespace qel
