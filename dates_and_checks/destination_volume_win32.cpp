// The destination's volume on Windows: its file system's name.
#include "dates_and_checks/destination_volume.h"
#include "dates_and_checks/volume_checks.h"
#include "platform/file_ticks.h"
#include "platform/platform_calls.h"

namespace qel {

namespace {

// Windows names its FAT family; FAT keeps last-write times in two
// seconds, exFAT in 10 ms. Names there are always compared without case.
std::uint64_t TimeStepOf(WStringView fileSystem) {
  if (fileSystem == WIDE("FAT") || fileSystem == WIDE("FAT32")) return 2 * kTicksPerSecond;
  if (fileSystem == WIDE("exFAT")) return kTicksPerSecond / 100;
  return 1;
}

}  // namespace

DestinationVolume ReadDestinationVolume(const WString& destination) {
  DestinationVolume volume;
  WString root;
  WCHAR fileSystem[MAX_PATH + 1] = {};
  if (VolumeRootOf(destination.c_str(), root) &&
      platform::api.GetVolumeInformationW(root.c_str(), nullptr, 0, nullptr, nullptr, nullptr,
                                          fileSystem, MAX_PATH + 1)) {
    volume.timeStep = TimeStepOf(fileSystem);
  }
  return volume;
}

}  // namespace qel
