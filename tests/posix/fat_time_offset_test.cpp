// GetFatTimeOffset: the offset of the kernel's FAT and exFAT drivers, from
// their mount options and the kernel's zone.
#include <gtest/gtest.h>

#include <sys/sysmacros.h>

#include <string>

#include "platform/posix/fat_time_offset.h"
#include "platform/posix/posix_calls.h"
#include "support/temp_tree.h"

namespace qel::posix {
namespace {

// The first two tests work on plain strings, so they need no FAT volume: one picks the offset from
// a driver's options, the other picks those options out of a mount table. The last one makes the
// whole call on a real temporary folder and checks its errors. Offsets count minutes east of UTC
// but the kernel's zone counts minutes west, so the sign turns wherever the zone is used: -60 west
// gives 60 east.
TEST(FatTimeOffset, FollowsEachDriversOptionsAndDefaults) {
  const struct {
    FatDriver driver;
    const char* options;
    // A zone of -60 beside an option that settles the offset proves that the option wins:
    // time_offset=-300 must give -300, not 60.
    int kernelMinutesWest;
    int minutesEast;
  } cases[] = {
      {FatDriver::kFat, "rw,fmask=0022,time_offset=120,errors=remount-ro", 0, 120},
      {FatDriver::kFat, "rw,time_offset=-300", -60, -300},
      {FatDriver::kFat, "rw,tz=UTC,errors=remount-ro", -60, 0},
      {FatDriver::kFat, "rw,fmask=0022,errors=remount-ro", 0, 0},  // the kernel's zone
      {FatDriver::kFat, "rw,errors=remount-ro", -60, 60},
      {FatDriver::kFat, "rw,tz=UTCX", -60, 60},                   // no such option
      {FatDriver::kExfat, "rw,iocharset=utf8,errors=remount-ro", -60, 0},  // UTC by default
      {FatDriver::kExfat, "rw,sys_tz", -60, 60},
      {FatDriver::kExfat, "rw,time_offset=120", -60, 120},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.minutesEast, FatTimeOffset(c.driver, c.options, c.kernelMinutesWest))
        << c.options << " west " << c.kernelMinutesWest;
  }
}

TEST(FatTimeOffset, FindsTheSuperOptionsOfTheVolumesMount) {
  // The optional fields before the lone hyphen vary in number, two on the card's line and none on
  // the others, so the super options can be found only by way of the hyphen.
  const std::string mountInfo =
      "28 1 254:0 / / rw,relatime - ext4 /dev/vda rw,discard\n"
      "40 28 8:17 / /media/card rw,nosuid shared:12 master:3 - vfat /dev/sdb1 "
      "rw,fmask=0022,time_offset=120,errors=remount-ro\n"
      "41 28 8:33 / /media/ex rw - exfat /dev/sdc1 rw,sys_tz\n";
  EXPECT_EQ("rw,fmask=0022,time_offset=120,errors=remount-ro",
            SuperOptionsOf(mountInfo, makedev(8, 17)).value_or("none"));
  EXPECT_EQ("rw,sys_tz", SuperOptionsOf(mountInfo, makedev(8, 33)).value_or("none"));
  // 8:1 is the beginning of 8:17, so the device numbers must be compared whole.
  EXPECT_FALSE(SuperOptionsOf(mountInfo, makedev(8, 1)).has_value());
  EXPECT_FALSE(SuperOptionsOf("", makedev(8, 17)).has_value());
}

TEST(FatTimeOffset, IsNotSupportedOnOtherFileSystems) {
  test::TempTree disk;
  // The 7 is a marker: a failed call must leave the caller's value as it was.
  LONG minutes = 7;
  SetLastError(ERROR_SUCCESS);
  EXPECT_FALSE(GetFatTimeOffset(disk.root().c_str(), &minutes));
  EXPECT_EQ(ERROR_NOT_SUPPORTED, GetLastError());
  EXPECT_EQ(7, minutes);
  EXPECT_FALSE(GetFatTimeOffset(disk.Path(u"missing").c_str(), &minutes));
  EXPECT_EQ(ERROR_PATH_NOT_FOUND, GetLastError());
  EXPECT_FALSE(GetFatTimeOffset(nullptr, &minutes));
  EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
}

}  // namespace
}  // namespace qel::posix
