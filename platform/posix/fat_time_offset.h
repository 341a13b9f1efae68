// How the kernel's FAT-family drivers turn a card's times into UTC.
//
// FAT keeps each file's time as the camera's wall clock, with no zone;
// exFAT does so for entries written without a zone offset. The kernel's
// drivers make such a time UTC by taking off a fixed offset, which the
// mount's options decide:
// - vfat and msdos: `time_offset=` minutes; 0 with `tz=UTC`; else the
//   kernel's own zone (settimeofday's, in minutes west).
// - exfat: `time_offset=` minutes; the kernel's zone with `sys_tz`; else 0.
// A FUSE driver converts in user space with its own process's zone rules,
// so its times are true UTC and none of this applies.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace qel::posix {

enum class FatDriver { kFat, kExfat };

// Minutes east of UTC that `driver` took off the card's wall-clock times,
// from its mount's super options ("rw,time_offset=120,errors=remount-ro")
// and the kernel's zone.
int FatTimeOffset(FatDriver driver, std::string_view superOptions, int kernelMinutesWest);

// The super options of the mount of `device` in the text of
// /proc/self/mountinfo; none when no line names the device.
std::optional<std::string> SuperOptionsOf(std::string_view mountInfo, dev_t device);

}  // namespace qel::posix
