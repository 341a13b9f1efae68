// Day folders follow the card's own clock: a FAT-family card's files go to
// the day its camera wrote, any other card's to the local day of their UTC
// moment. Through the platform table, with the file system the source
// volume's query reports. Under Wine the test run's zone is Europe/Berlin;
// natively the tests set it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "manager/qel_man.h"
#include "support/fake_clock_and_locale.h"
#include "support/recording_platform.h"
#include "support/temp_tree.h"
#ifndef _WIN32
#include "support/scoped_env.h"
#endif

namespace qel::test {
namespace {

#ifdef _WIN32
// Windows' FAT drivers make a card's times UTC with the zone offset in
// force now: in January in Berlin, +60 minutes.
LONG DriverOffsetNow() {
  TIME_ZONE_INFORMATION zone{};
  const DWORD kind = GetTimeZoneInformation(&zone);
  return -(zone.Bias + (kind == TIME_ZONE_ID_DAYLIGHT ? zone.DaylightBias : zone.StandardBias));
}

BOOL WINAPI FailingFileTimeToLocalFileTime(const FILETIME*, FILETIME*) { return FALSE; }
#else
BOOL FailingGetFatTimeOffset(LPCWSTR, LONG*) { return FALSE; }
#endif

// The camera wrote 14 July 2013, 23:30; its driver took `offsetMinutes` off.
FILETIME DriverTimeOfStored2330(LONG offsetMinutes) {
  return UtcFileTime(2013, 7, 14, 23, 30 - static_cast<int>(offsetMinutes));
}

// The date folder of a destination path: the name before the file's.
WString DateFolderOf(const WString& destinationPath) {
  const std::size_t file = destinationPath.find_last_of(WIDE('\\'));
  const std::size_t folder = destinationPath.find_last_of(WIDE('\\'), file - 1);
  return destinationPath.substr(folder + 1, file - folder - 1);
}

class CardClockTransfer : public ::testing::Test {
 protected:
  CardClockTransfer() {
    platform.RecordVolumeQueries(true);
    platform.RecordShellCopy(0, false);
    platform.RecordTimeConversions();
  }
  ~CardClockTransfer() override { manager->Release(); }

  // Runs a day-folder transfer; the date folders of the copy request.
  std::vector<WString> DayFolders() {
    TransferOptions options{};
    options.folderMode = QEL_FOLDERS_BY_DAY;
    bool aborted = false;
    platform.copyRequests.clear();
    EXPECT_EQ(0, manager->Transfer(nullptr, &options, card->root().c_str(),
                                   destination.root().c_str(), &aborted));
    std::vector<WString> folders;
    if (platform.copyRequests.size() != 1) return folders;
    for (const WString& path : platform.copyRequests[0].destinations) {
      folders.push_back(DateFolderOf(path));
    }
    return folders;
  }

  int SourceVolumeQueries() const {
    int count = 0;
    for (const WString& root : platform.volumeRoots) count += root.find(card->root()) == 0 ? 1 : 0;
    return count;
  }

#ifndef _WIN32
  ScopedTimeZone zone{"Europe/Berlin"};
#endif
  // The transfer runs in January.
  FakeClockAndLocale fake{WIDE("yyyy/MM/dd"), Date(2024, 1, 10)};
  RecordingPlatform platform;
  CQelMan* manager = CQelMan::Create();
  std::unique_ptr<TempTree> card = MakeCardVolume();
  TempTree destination;
};

TEST_F(CardClockTransfer, FatFamilyCardsGiveTheCamerasDayOthersTheLocalDayOfTheMoment) {
  // The same driver time, 14 July 22:30 UTC, is 00:30 on 15 July in Berlin.
  const FILETIME summerNight = UtcFileTime(2013, 7, 14, 22, 30);
#ifdef _WIN32
  const LONG now = DriverOffsetNow();  // +60 in January
  const struct {
    const WCHAR* fileSystem;
    FILETIME driverTime;
    const WCHAR* day;
  } cases[] = {
      {WIDE("FAT32"), DriverTimeOfStored2330(now), WIDE("20130714")},
      {WIDE("FAT"), DriverTimeOfStored2330(now), WIDE("20130714")},
      {WIDE("exFAT"), DriverTimeOfStored2330(now), WIDE("20130714")},
      {WIDE("NTFS"), summerNight, WIDE("20130715")},
  };
#else
  const struct {
    const WCHAR* fileSystem;
    LONG driverOffset;
    FILETIME driverTime;
    const WCHAR* day;
  } cases[] = {
      // As a driver with January's Berlin offset, +1, made it: 22:30 UTC.
      {WIDE("FAT32"), 60, summerNight, WIDE("20130714")},
      {WIDE("FAT"), 120, DriverTimeOfStored2330(120), WIDE("20130714")},  // time_offset=120
      {WIDE("exFAT"), 0, DriverTimeOfStored2330(0), WIDE("20130714")},    // kernel zone 0
      {WIDE("FAT"), -300, DriverTimeOfStored2330(-300), WIDE("20130714")},
      {WIDE("ext"), 0, summerNight, WIDE("20130715")},
      {WIDE("fuse"), 0, summerNight, WIDE("20130715")},
  };
#endif
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8(c.fileSystem));
    platform.fileSystemName = c.fileSystem;
#ifndef _WIN32
    platform.fatTimeOffset = c.driverOffset;
#endif
    card->AddFile(WIDE("DCIM/100CARD/P0001.JPG"), "p", c.driverTime);
    EXPECT_EQ(std::vector<WString>{c.day}, DayFolders());
  }
}

// The file system and a FAT driver's offset are asked once per transfer;
// each file then costs one calendar conversion and nothing else.
TEST_F(CardClockTransfer, ReadsTheCardsClockOncePerTransfer) {
  for (int i = 1; i <= 3; ++i) {
    card->AddFile(Wide("DCIM/P" + std::to_string(i) + ".JPG"), "p", UtcFileTime(2013, 7, i));
  }
  platform.fileSystemName = WIDE("FAT32");
  ASSERT_EQ(3u, DayFolders().size());
  EXPECT_EQ(1, SourceVolumeQueries());
#ifdef _WIN32
  EXPECT_EQ(1, platform.fileTimeToLocalFileTimeCalls);
#else
  EXPECT_EQ(std::vector<WString>{card->root()}, platform.fatOffsetRoots);
  EXPECT_EQ(0, platform.fileTimeToLocalFileTimeCalls);
#endif
  EXPECT_EQ(3, platform.fileTimeToSystemTimeCalls);
  EXPECT_EQ(0, platform.zoneRuleConversions);

  platform.volumeRoots.clear();
  platform.fatOffsetRoots.clear();
  platform.fileTimeToLocalFileTimeCalls = platform.fileTimeToSystemTimeCalls = 0;
  platform.fileSystemName = WIDE("NTFS");
  ASSERT_EQ(3u, DayFolders().size());
  EXPECT_EQ(1, SourceVolumeQueries());
  EXPECT_TRUE(platform.fatOffsetRoots.empty());
  EXPECT_EQ(0, platform.fileTimeToLocalFileTimeCalls);
  // Each day is converted at its file's time, or next to a day known at
  // that one's offset, and checked at its ends.
  EXPECT_LE(3, platform.zoneRuleConversions);
  EXPECT_EQ(platform.zoneRuleConversions, platform.fileTimeToSystemTimeCalls);
}

TEST_F(CardClockTransfer, FatCardWhoseDriverOffsetCannotBeReadIsNotCopied) {
  card->AddFile(WIDE("DCIM/P0001.JPG"), "p", UtcFileTime(2013, 7, 14));
  platform.fileSystemName = WIDE("FAT32");
#ifdef _WIN32
  platform::api.FileTimeToLocalFileTime = FailingFileTimeToLocalFileTime;
#else
  platform::linuxApi.GetFatTimeOffset = FailingGetFatTimeOffset;
#endif
  TransferOptions options{};
  options.folderMode = QEL_FOLDERS_BY_DAY;
  bool aborted = false;
  EXPECT_EQ(QEL_RESULT_SOURCE_VOLUME_UNREADABLE,
            manager->Transfer(nullptr, &options, card->root().c_str(), destination.root().c_str(),
                              &aborted));
  EXPECT_TRUE(platform.copyRequests.empty());
}

#ifndef _WIN32
// The zone is read once per transfer, and each transfer reads it afresh.
TEST_F(CardClockTransfer, EachTransferFollowsTheZoneInForceAtItsStart) {
  card->AddFile(WIDE("DCIM/P0001.JPG"), "p", UtcFileTime(2013, 7, 14, 22, 30));
  platform.fileSystemName = WIDE("ext");
  const struct {
    const char* zone;
    const WCHAR* day;
  } cases[] = {
      {"UTC", WIDE("20130714")},
      {"Europe/Berlin", WIDE("20130715")},
      {"America/New_York", WIDE("20130714")},
      {"Asia/Tokyo", WIDE("20130715")},
  };
  for (const auto& c : cases) {
    zone.Set(c.zone);
    EXPECT_EQ(std::vector<WString>{c.day}, DayFolders()) << c.zone;
  }
}
#endif

}  // namespace
}  // namespace qel::test
