// Date folders by the date each file was taken: the collector's use of the
// capture date, the time rules of photos and movies, the fallbacks to the
// file time, and the reads it makes.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "dates_and_checks/capture_time.h"
#include "dates_and_checks/card_file_bytes.h"
#include "enumeration/correct_file.h"
#include "enumeration/file_system_local.h"
#include "platform/file_ticks.h"
#include "platform/platform_calls.h"
#include "support/capture_files.h"
#include "support/fake_clock_and_locale.h"
#include "support/listed_entries.h"
#include "support/platform_override.h"
#include "support/temp_tree.h"
#ifndef _WIN32
#include <sys/stat.h>

#include <filesystem>

#include "platform/posix/kernel_calls.h"
#include "support/kernel_faults.h"
#include "support/scoped_env.h"
#endif

namespace qel::test {
namespace {

constexpr QelTransferExtras kByTaken{sizeof(QelTransferExtras), QEL_DATE_TAKEN,
                                     QEL_FOLDER_NAMES_LOCALE, QEL_SIDECARS_APART};
constexpr QelTransferExtras kByModified{sizeof(QelTransferExtras), QEL_DATE_MODIFIED,
                                        QEL_FOLDER_NAMES_LOCALE, QEL_SIDECARS_APART};

// A JPEG taken at `dateTimeOriginal`, its image data a few bytes.
std::string Photo(const std::string& dateTimeOriginal) {
  return Jpeg(TiffWithOriginal(dateTimeOriginal)) + std::string(64, '\x55');
}

TransferOptions Mode(std::uint32_t folderMode, std::uint32_t overwriteMode = 0) {
  TransferOptions options{};
  options.folderMode = folderMode;
  options.overwriteMode = overwriteMode;
  return options;
}

// Counts the files the collection opens, and may make each open fail.
std::atomic<int> opens{0};
bool failOpens = false;
HANDLE WINAPI CountedCreateFileW(LPCWSTR name, DWORD access, DWORD share,
                                 LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags,
                                 HANDLE templateFile) {
  ++opens;
  if (failOpens) {
    SetPlatformError(ERROR_SHARING_VIOLATION);
    return INVALID_HANDLE_VALUE;
  }
  return platform::systemCalls().CreateFileW(name, access, share, security, disposition, flags,
                                             templateFile);
}

class ByTaken : public ::testing::Test {
 protected:
  // Counts the opens through the table, where the collection makes them
  // all: the Linux listing reads no date itself while the table's file
  // reads are not the platform's.
  void CountOpens() {
    opens = 0;
    failOpens = false;
    platform_->CreateFileW = CountedCreateFileW;
  }

  // The destination of the one card file, as `options` and `extras` file it.
  WString CollectOne(const TransferOptions& options, const QelTransferExtras& extras = kByTaken) {
    collector.SetExtras(extras);
    std::int32_t stop = 0;
    EXPECT_EQ(0, collector.Collect(card.root(), WIDE("C:\\Photos"), options, fileSystem, &stop));
    const auto entries = ListedEntries(collector.copyList());
    return entries.size() == 1 ? WString(entries[0].destinationPath) : WString();
  }

  // Year-first locale; the transfer runs on 5 March 2024.
  FakeClockAndLocale fake{WIDE("yyyy/MM/dd"), Date(2024, 3, 5)};
  PlatformOverride platform_;
  TempTree card;
  CFileSystemLocal fileSystem;
  CCorrectFile collector;
};

// Noon UTC on 20 February is 20 February in every zone the tests run in.
FILETIME Written() { return UtcFileTime(2024, 2, 20, 12); }

TEST_F(ByTaken, DateFoldersFollowTheExifDateOnlyWhereAsked) {
  CountOpens();
  card.AddFile(WIDE("DCIM/IMG_0001.JPG"), Photo("2023:12:24 06:30:00"), Written());
  const struct {
    TransferOptions options;
    QelTransferExtras extras;
    const WCHAR* destination;
    bool opens;
  } cases[] = {
      {Mode(QEL_FOLDERS_BY_DAY), kByTaken, WIDE("C:\\Photos\\20231224\\IMG_0001.JPG"), true},
      {Mode(QEL_FOLDERS_BY_MONTH), kByTaken, WIDE("C:\\Photos\\202312\\IMG_0001.JPG"), true},
      {Mode(QEL_FOLDERS_BY_DAY), kByModified, WIDE("C:\\Photos\\20240220\\IMG_0001.JPG"), false},
      // Mirrored folders have no date to take.
      {Mode(QEL_FOLDERS_MIRROR), kByTaken, WIDE("C:\\Photos\\DCIM\\IMG_0001.JPG"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(&c - cases));
    opens = 0;
    EXPECT_EQ(c.destination, CollectOne(c.options, c.extras));
    EXPECT_EQ(c.opens, opens > 0);
  }
}

TEST_F(ByTaken, AFileWithoutAPlausibleDateIsFiledByItsFileTime) {
  const struct {
    std::string content;
    const WCHAR* folder;
  } cases[] = {
      {"no jpeg at all", WIDE("20240220")},
      {Photo("0000:00:00 00:00:00"), WIDE("20240220")},
      {Photo("2024:02:30 10:00:00"), WIDE("20240220")},
      {Photo("1979:12:31 23:59:59"), WIDE("20240220")},
      {Photo("1980:01:01 00:00:00"), WIDE("19800101")},
      // Tomorrow is still a date a camera may have; the day after is not.
      {Photo("2024:03:06 23:59:59"), WIDE("20240306")},
      {Photo("2024:03:07 00:00:00"), WIDE("20240220")},
      {Photo("2025:03:01 10:00:00"), WIDE("20240220")},
      {Jpeg(TiffWithOriginal("2023:12:24 06:30:00")).substr(0, 40), WIDE("20240220")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(&c - cases));
    TempTree one;
    one.AddFile(WIDE("IMG_0001.JPG"), c.content, Written());
    collector.SetExtras(kByTaken);
    std::int32_t stop = 0;
    ASSERT_EQ(0, collector.Collect(one.root(), WIDE("C:\\Photos"), Mode(QEL_FOLDERS_BY_DAY),
                                   fileSystem, &stop));
    ASSERT_EQ(1u, collector.copyList().size());
    EXPECT_EQ(WIDE("C:\\Photos\\") + WString(c.folder) + WIDE("\\IMG_0001.JPG"),
              ListedEntries(collector.copyList())[0].destinationPath);
  }
}

TEST_F(ByTaken, EachFileOfALargeFolderGetsItsOwnDate) {
  // Past the entries a listing reads one by one, where Linux reads the
  // rest ahead on threads of their own (the listing reads each date
  // itself); every seventh file has no date.
  constexpr int kFiles = 300;
  const auto nameOf = [](int i) {
    char name[32];
    std::snprintf(name, sizeof name, "IMG_%04d.JPG", i);
    return std::string(name);
  };
  const auto folderOf = [](int i) {
    char folder[32];
    if (i % 7 == 0) return std::string("20240220");
    std::snprintf(folder, sizeof folder, "2023%02d%02d", 1 + i % 12, 1 + i % 28);
    return std::string(folder);
  };
  for (int i = 0; i < kFiles; ++i) {
    const std::string folder = folderOf(i);
    const std::string taken =
        folder.substr(0, 4) + ":" + folder.substr(4, 2) + ":" + folder.substr(6, 2) + " 08:00:00";
    card.AddFile(Wide("DCIM/" + nameOf(i)), i % 7 == 0 ? "no date" : Photo(taken), Written());
  }
  collector.SetExtras(kByTaken);
  std::int32_t stop = 0;
  ASSERT_EQ(0, collector.Collect(card.root(), WIDE("C:\\Photos"), Mode(QEL_FOLDERS_BY_DAY),
                                 fileSystem, &stop));
  ASSERT_EQ(static_cast<std::size_t>(kFiles), collector.copyList().size());
  for (const CopyEntry& entry : ListedEntries(collector.copyList())) {
    const std::string destination = Utf8(entry.destinationPath);
    const int i = std::stoi(destination.substr(destination.size() - 8, 4));
    EXPECT_EQ("C:\\Photos\\" + folderOf(i) + "\\" + nameOf(i), destination);
  }
}

TEST_F(ByTaken, AFileThatCannotBeOpenedIsFiledByItsFileTime) {
  card.AddFile(WIDE("IMG_0001.JPG"), Photo("2023:12:24 06:30:00"), Written());
  CountOpens();
  failOpens = true;
  EXPECT_EQ(WIDE("C:\\Photos\\20240220\\IMG_0001.JPG"), CollectOne(Mode(QEL_FOLDERS_BY_DAY)));
  EXPECT_EQ(1, opens);
}

#ifndef _WIN32
// The Linux listing opens each file it reads a date of and examines it
// through the open descriptor; where that fails, it examines the name as
// it would without, and opens it again for the date.
const char* const kRefusedName = "IMG_0001.JPG";

int OpenatRefusingTheFile(int folder, const char* path, int flags, mode_t mode) {
  if (std::string(path) == kRefusedName) {
    errno = EACCES;
    return -1;
  }
  return posix::realKernelCalls().openat(folder, path, flags, mode);
}

int FstatFailingFiles(int fd, struct stat* status) {
  const int result = posix::realKernelCalls().fstat(fd, status);
  if (result != 0 || !S_ISREG(status->st_mode)) return result;
  errno = EIO;
  return -1;
}

int FstatSeeingAFifo(int fd, struct stat* status) {
  const int result = posix::realKernelCalls().fstat(fd, status);
  if (result == 0 && S_ISREG(status->st_mode)) status->st_mode = (status->st_mode & ~S_IFMT) | S_IFIFO;
  return result;
}

std::size_t OpenDescriptors() {
  const std::filesystem::directory_iterator fds("/proc/self/fd");
  return static_cast<std::size_t>(std::distance(fds, std::filesystem::directory_iterator()));
}

TEST_F(ByTaken, AFileTheListingCannotOpenOrExamineOpenStillHasItsRecord) {
  const std::string photo = Photo("2023:12:24 06:30:00");
  card.AddFile(WIDE("IMG_0001.JPG"), photo, Written());
  const struct {
    const char* name;
    decltype(posix::KernelCalls::openat) openat;
    decltype(posix::KernelCalls::fstat) fstat;
    const WCHAR* destination;
  } cases[] = {
      {"open refused", OpenatRefusingTheFile, nullptr, WIDE("C:\\Photos\\20240220\\IMG_0001.JPG")},
      {"fstat fails", nullptr, FstatFailingFiles, WIDE("C:\\Photos\\20231224\\IMG_0001.JPG")},
      {"no regular file", nullptr, FstatSeeingAFifo, WIDE("C:\\Photos\\20231224\\IMG_0001.JPG")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t descriptors = OpenDescriptors();
    {
      KernelFaults faults;
      if (c.openat != nullptr) faults.entries().openat = c.openat;
      if (c.fstat != nullptr) faults.entries().fstat = c.fstat;
      EXPECT_EQ(c.destination, CollectOne(Mode(QEL_FOLDERS_BY_DAY)));
    }
    const auto entries = ListedEntries(collector.copyList());
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ(photo.size(), entries[0].bytes);
    EXPECT_EQ(descriptors, OpenDescriptors());
  }
}
#endif

TEST_F(ByTaken, KeepBothFindsAFileImportedByItsCaptureDateAgain) {
  const std::string photo = Photo("2023:12:24 06:30:00");
  card.AddFile(WIDE("IMG_0001.JPG"), photo, Written());
  TempTree destination;
  // The earlier import: in the capture date's folder, with the card file's time.
  destination.AddFile(WIDE("20231224/IMG_0001.JPG"), photo, Written());
  collector.SetExtras(kByTaken);
  std::int32_t stop = 0;
  ASSERT_EQ(0, collector.Collect(card.root(), destination.root(),
                                 Mode(QEL_FOLDERS_BY_DAY, QEL_OVERWRITE_KEEP_BOTH), fileSystem,
                                 &stop));
  EXPECT_EQ(0u, collector.copyList().size());
}

// The head is read once, in one read for a JPEG's date, and through the
// table's calls.
int reads = 0;
BOOL WINAPI CountedReadFile(HANDLE file, LPVOID buffer, DWORD size, DWORD* read,
                            LPOVERLAPPED at) {
  ++reads;
  return platform::systemCalls().ReadFile(file, buffer, size, read, at);
}

TEST(CardFileBytes, ReadsWhatTheReaderAsksWhereItAsks) {
  PlatformOverride platform;
  platform->ReadFile = CountedReadFile;
  TempTree folder;
  std::string content(3 * kCaptureHeadBytes, '\0');
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7 + i / 251);
  folder.AddFile(WIDE("a.bin"), content);
  CardFileBytes bytes(folder.Path(WIDE("a.bin")).c_str(), content.size());
  ASSERT_TRUE(bytes.IsOpen());
  reads = 0;
  const auto readsFor = [&](std::uint64_t offset, std::size_t length, std::size_t expected) {
    std::vector<std::uint8_t> got(length);
    const int before = reads;
    EXPECT_EQ(expected, bytes.Read(offset, length, got.data()));
    got.resize(expected);
    EXPECT_EQ(content.substr(static_cast<std::size_t>(offset), expected),
              std::string(got.begin(), got.end()));
    return reads - before;
  };
  EXPECT_EQ(1, readsFor(0, 2, 2));
  EXPECT_EQ(1, readsFor(kCaptureHeadBytes - 8, 16, 16));
  EXPECT_EQ(1, readsFor(content.size() - 5, 10, 5));  // cut at the file's end
  EXPECT_EQ(0, readsFor(content.size(), 10, 0));

  // A photo's date costs the file one read.
  folder.AddFile(WIDE("IMG_0001.JPG"), Photo("2023:12:24 06:30:00"));
  CardFileBytes photo(folder.Path(WIDE("IMG_0001.JPG")).c_str(),
                      Photo("2023:12:24 06:30:00").size());
  reads = 0;
  CaptureDate taken;
  ASSERT_TRUE(ReadCaptureDate(photo, taken));
  EXPECT_EQ(24, taken.day);
  EXPECT_EQ(1, reads);
}

// "YYYY-MM-DD hh:mm".
std::string Text(const SYSTEMTIME& time) {
  char text[64];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u", unsigned{time.wYear},
                unsigned{time.wMonth}, unsigned{time.wDay}, unsigned{time.wHour},
                unsigned{time.wMinute});
  return text;
}

// The time rules, on a card whose driver keeps true UTC or wall-clock
// times (FAT with its offset) in the zone Europe/Berlin, as the tests run
// under Wine.
class CaptureTime : public ::testing::Test {
 protected:
  // The local day and time the file is filed by, or "none".
  std::string DayOf(const CaptureDate& taken, const FILETIME& lastWrite, const CardClock& clock) {
    CaptureDays days;
    EXPECT_TRUE(days.Start(clock));
    SYSTEMTIME day{};
    if (!days.DayOf(taken, lastWrite, day)) return "none";
    return Text(day);
  }

  FakeClockAndLocale fake{WIDE("yyyy/MM/dd"), Date(2024, 3, 5)};
#ifndef _WIN32
  ScopedTimeZone zone{"Europe/Berlin"};
#endif
};

CaptureDate Taken(int year, int month, int day, int hour, int minute, bool utc,
                  std::uint32_t duration = 0) {
  CaptureDate taken;
  taken.year = static_cast<std::uint16_t>(year);
  taken.month = static_cast<std::uint8_t>(month);
  taken.day = static_cast<std::uint8_t>(day);
  taken.hour = static_cast<std::uint8_t>(hour);
  taken.minute = static_cast<std::uint8_t>(minute);
  taken.utc = utc;
  taken.durationSeconds = duration;
  return taken;
}

constexpr CardClock kTrueUtc{false, 0};
constexpr CardClock kFatInBerlinWinter{true, 60};

TEST_F(CaptureTime, PhotosAreFiledByTheCameraClockAndMoviesInTheComputersZone) {
  const FILETIME farOff = UtcFileTime(2024, 2, 20, 12);
  // A photo's clock as written, whatever the card or the zone.
  EXPECT_EQ("2024-01-31 23:30", DayOf(Taken(2024, 1, 31, 23, 30, false), farOff, kTrueUtc));
  EXPECT_EQ("2024-01-31 23:30",
            DayOf(Taken(2024, 1, 31, 23, 30, false), farOff, kFatInBerlinWinter));
  // A movie's UTC time in the zone, by the rules of its own moment.
  EXPECT_EQ("2024-02-01 00:30", DayOf(Taken(2024, 1, 31, 23, 30, true), farOff, kTrueUtc));
  EXPECT_EQ("2023-07-16 01:30", DayOf(Taken(2023, 7, 15, 23, 30, true), farOff, kTrueUtc));
  // The earliest date a camera has is the zone's: 1979 in UTC is 1980 here.
  EXPECT_EQ("1980-01-01 00:30", DayOf(Taken(1979, 12, 31, 23, 30, true), farOff, kTrueUtc));
}

TEST_F(CaptureTime, AMovieWhoseUtcFieldHoldsTheCardClockIsFiledAsWritten) {
  // Ten minutes from 23:50 by the camera's clock; the FAT driver took the
  // offset off the file's time.
  const CaptureDate movie = Taken(2024, 1, 31, 23, 50, true, 600);
  const FILETIME endedAtMidnightLocal = UtcFileTime(2024, 1, 31, 23);
  EXPECT_EQ("2024-01-31 23:50", DayOf(movie, endedAtMidnightLocal, kFatInBerlinWinter));
  // Off by more than a few minutes: the field is UTC as its format says.
  const FILETIME endedAnHourLater = UtcFileTime(2024, 2, 1, 0);
  EXPECT_EQ("2024-02-01 00:50", DayOf(movie, endedAnHourLater, kFatInBerlinWinter));
  EXPECT_EQ("2024-02-01 00:50",
            DayOf(movie, UtcFileTime(2024, 1, 31, 23, 10), kFatInBerlinWinter));
  // A card that keeps true UTC cannot tell the camera's clock.
  EXPECT_EQ("2024-02-01 00:50", DayOf(movie, endedAtMidnightLocal, kTrueUtc));
  // Within the slack, either way of the file's time.
  EXPECT_EQ("2024-01-31 23:50",
            DayOf(movie, UtcFileTime(2024, 1, 31, 22, 56), kFatInBerlinWinter));
}

#ifndef _WIN32
TEST(CaptureTimeZones, AMoviesUtcTimeTakesTheComputersZone) {
  FakeClockAndLocale fake{WIDE("yyyy/MM/dd"), Date(2024, 3, 5)};
  const struct {
    const char* zone;
    const char* day;
  } cases[] = {
      {"Asia/Tokyo", "2024-02-01"},
      {"America/Los_Angeles", "2024-01-31"},
      {"UTC", "2024-01-31"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.zone);
    ScopedTimeZone zone(c.zone);
    CaptureDays days;
    ASSERT_TRUE(days.Start(kTrueUtc));
    SYSTEMTIME day{};
    ASSERT_TRUE(days.DayOf(Taken(2024, 1, 31, 20, 0, true), UtcFileTime(2024, 2, 20), day));
    EXPECT_EQ(c.day, Text(day).substr(0, 10));
  }
}
#endif

}  // namespace
}  // namespace qel::test
