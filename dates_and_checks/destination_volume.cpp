#include "dates_and_checks/destination_volume.h"

#include "platform/platform_calls.h"
#ifdef _WIN32
#include "dates_and_checks/volume_checks.h"
#include "platform/file_ticks.h"
#endif

namespace qel {

#ifdef _WIN32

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

#else

DestinationVolume ReadDestinationVolume(const WString& destination) {
  DestinationVolume volume;
  DWORD flags = 0;
  if (platform::api.GetVolumeInformationW(destination.c_str(), nullptr, 0, nullptr, nullptr,
                                          &flags, nullptr, 0)) {
    volume.namesDifferByCase = (flags & FILE_CASE_SENSITIVE_SEARCH) != 0;
  }
  ULONGLONG step = 1;
  if (platform::api.GetFileTimeGranularity(destination.c_str(), &step) && step > 0) {
    volume.timeStep = step;
  }
  return volume;
}

#endif

bool NotEarlier(std::uint64_t destination, std::uint64_t card, std::uint64_t step) {
  return card < destination + step;
}

bool SameTime(std::uint64_t destination, std::uint64_t card, std::uint64_t step) {
  return NotEarlier(destination, card, step) && NotEarlier(card, destination, step);
}

}  // namespace qel
