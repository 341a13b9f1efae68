// The destination's volume on Linux: the case rule its volume information
// gives, and the time step the layer finds for its file system.
#include "dates_and_checks/destination_volume.h"
#include "platform/platform_calls.h"
#include "platform/posix/linux_calls.h"

namespace qel {

DestinationVolume ReadDestinationVolume(const WString& destination) {
  DestinationVolume volume;
  DWORD flags = 0;
  if (platform::api.GetVolumeInformationW(destination.c_str(), nullptr, 0, nullptr, nullptr,
                                          &flags, nullptr, 0)) {
    volume.namesDifferByCase = (flags & FILE_CASE_SENSITIVE_SEARCH) != 0;
  }
  ULONGLONG step = 1;
  if (platform::linuxApi.GetFileTimeGranularity(destination.c_str(), &step) && step > 0) {
    volume.timeStep = step;
  }
  return volume;
}

}  // namespace qel
