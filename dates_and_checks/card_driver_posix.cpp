// Linux: every folder answers for its file system, and the kernel's FAT
// and exFAT drivers take off an offset their mount fixes.
#include "dates_and_checks/card_driver.h"
#include "platform/posix/linux_calls.h"

namespace qel {

WString SourceVolumeRoot(const WString& source) { return source; }

bool ReadDriverOffset(const WString& root, LONG& minutesEast) {
  return platform::linuxApi.GetFatTimeOffset(root.c_str(), &minutesEast) != FALSE;
}

}  // namespace qel
