#include "dates_and_checks/card_clock.h"

#include "dates_and_checks/card_driver.h"
#include "platform/platform_calls.h"

namespace qel {

namespace {

// The names Windows gives its FAT-family file systems; the Linux layer
// names the kernel's FAT and exFAT drivers alike.
bool IsFatFamily(WStringView fileSystem) {
  return fileSystem == WIDE("FAT") || fileSystem == WIDE("FAT32") || fileSystem == WIDE("exFAT");
}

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
