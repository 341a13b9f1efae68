// GetLocalTime, FileTimeToSystemTime, FileTimeToLocalFileTime and
// SystemTimeToTzSpecificLocalTime, and when they read the zone.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "platform/posix/file_times.h"
#include "platform/posix/posix_calls.h"
#include "support/scoped_env.h"

namespace qel::posix {
namespace {

using test::ScopedTimeZone;

// "2013-05-14 (2) 12:34:56.789", the day of week in brackets.
std::string Text(const SYSTEMTIME& t) {
  char text[64];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u (%u) %02u:%02u:%02u.%03u", t.wYear, t.wMonth,
                t.wDay, t.wDayOfWeek, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds);
  return text;
}

SYSTEMTIME Utc(int year, int month, int day, int hour, int minute, int second = 0,
               int milliseconds = 0) {
  SYSTEMTIME t{};
  t.wYear = static_cast<WORD>(year);
  t.wMonth = static_cast<WORD>(month);
  t.wDay = static_cast<WORD>(day);
  t.wHour = static_cast<WORD>(hour);
  t.wMinute = static_cast<WORD>(minute);
  t.wSecond = static_cast<WORD>(second);
  t.wMilliseconds = static_cast<WORD>(milliseconds);
  return t;
}

TEST(FileTimeToSystemTimeTest, ConvertsKnownTimes) {
  const struct {
    std::uint64_t ticks;
    const char* text;
  } cases[] = {
      {0, "1601-01-01 (1) 00:00:00.000"},
      {130130084967890000, "2013-05-14 (2) 12:34:56.789"},
      {129750335999990000, "2012-02-29 (3) 23:59:59.999"},
      {126226944000000000, "2000-12-31 (0) 00:00:00.000"},  // day 366 of a leap century
      {0x7FFFFFFFFFFFFFFF, "30828-09-14 (4) 02:48:05.477"},
  };
  for (const auto& c : cases) {
    const FILETIME fileTime = FileTimeFromTicks(c.ticks);
    SYSTEMTIME systemTime{};
    ASSERT_TRUE(FileTimeToSystemTime(&fileTime, &systemTime)) << c.ticks;
    EXPECT_EQ(Text(systemTime), c.text) << c.ticks;
  }
}

TEST(FileTimeToSystemTimeTest, RejectsTimesWithTheTopBitSet) {
  for (const std::uint64_t ticks : {0x8000000000000000, 0xFFFFFFFFFFFFFFFF}) {
    const FILETIME fileTime = FileTimeFromTicks(ticks);
    SYSTEMTIME systemTime{};
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(FileTimeToSystemTime(&fileTime, &systemTime)) << ticks;
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER) << ticks;
  }
}

TEST(SystemTimeToTzSpecificLocalTimeTest, UsesTheRulesInForceAtThatMoment) {
  // Whatever season the test runs in, one of the Berlin rows lies in the other.
  ScopedTimeZone timeZone("UTC");
  const struct {
    const char* zone;
    SYSTEMTIME universal;
    const char* local;
  } cases[] = {
      {"Europe/Berlin", Utc(2013, 7, 14, 22, 30, 0, 250), "2013-07-15 (1) 00:30:00.250"},
      {"Europe/Berlin", Utc(2013, 1, 14, 23, 30, 15), "2013-01-15 (2) 00:30:15.000"},
      {"America/New_York", Utc(2013, 7, 14, 2, 30), "2013-07-13 (6) 22:30:00.000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.zone + (" " + Text(c.universal)));
    timeZone.Set(c.zone);
    SYSTEMTIME local{};
    ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(nullptr, &c.universal, &local));
    EXPECT_EQ(Text(local), c.local);
  }
}

// Across the whole range, leap days and centuries included: in a zone of
// one offset for all time, the local time is the UTC time moved by it.
TEST(SystemTimeToTzSpecificLocalTimeTest, MovesEveryDayOfTheRangeByAFixedOffset) {
  ScopedTimeZone timeZone("UTC");
  constexpr std::uint64_t kTicksPerDay = 86'400ULL * 10'000'000;
  constexpr std::uint64_t kLastDay = 10'675'199;  // 30828-09-14, where ticks end
  const struct {
    const char* zone;
    std::int64_t offsetTicks;
  } zones[] = {{"UTC", 0}, {"Etc/GMT-9", 9 * 3'600LL * 10'000'000}, {"Etc/GMT+5", -5 * 3'600LL * 10'000'000}};
  for (const auto& zone : zones) {
    timeZone.Set(zone.zone);
    // A step prime to 7 and to the lengths of months and years meets every
    // weekday, month day and leap-year position many times.
    for (std::uint64_t day = 1; day + 1 < kLastDay; day += 997) {
      const std::uint64_t ticks = day * kTicksPerDay + (day % 24) * 3'600'000'000ULL + day % 10'000 * 10'000;
      const FILETIME universalTime = FileTimeFromTicks(ticks);
      const FILETIME localTime = FileTimeFromTicks(ticks + static_cast<std::uint64_t>(zone.offsetTicks));
      SYSTEMTIME universal{};
      SYSTEMTIME expected{};
      ASSERT_TRUE(FileTimeToSystemTime(&universalTime, &universal));
      ASSERT_TRUE(FileTimeToSystemTime(&localTime, &expected));
      SYSTEMTIME local{};
      ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(nullptr, &universal, &local)) << Text(universal);
      ASSERT_EQ(Text(expected), Text(local)) << zone.zone << " " << Text(universal);
    }
  }
}

TEST(SystemTimeToTzSpecificLocalTimeTest, RejectsInvalidTimesAndOtherZones) {
  ScopedTimeZone timeZone("Europe/Berlin");
  const SYSTEMTIME invalid[] = {
      Utc(2013, 2, 29, 12, 0), Utc(1600, 12, 31, 12, 0), Utc(2013, 13, 1, 12, 0),
      Utc(2013, 5, 14, 24, 0), Utc(2013, 5, 14, 12, 60), Utc(2013, 5, 14, 12, 0, 60),
      Utc(2013, 5, 14, 12, 0, 0, 1000),
  };
  for (const SYSTEMTIME& universal : invalid) {
    SYSTEMTIME local{};
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(SystemTimeToTzSpecificLocalTime(nullptr, &universal, &local)) << Text(universal);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER) << Text(universal);
  }

  // The record's layout is Windows' own; any record names a zone not supported.
  alignas(8) unsigned char record[172] = {};
  const SYSTEMTIME universal = Utc(2013, 5, 14, 12, 0);
  SYSTEMTIME local{};
  EXPECT_FALSE(SystemTimeToTzSpecificLocalTime(
      reinterpret_cast<const TIME_ZONE_INFORMATION*>(record), &universal, &local));
  EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
}

std::time_t RealTimeSeconds() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return now.tv_sec;
}

TEST(GetLocalTimeTest, IsNowInTheCurrentZone) {
  ScopedTimeZone timeZone("UTC");
  const struct {
    const char* zone;
    std::int64_t offsetSeconds;
  } cases[] = {
      {"JST-9", 9 * 3600},
      {"EST5", -5 * 3600},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.zone);
    timeZone.Set(c.zone);
    // The clock GetLocalTime reads: time() may read a coarser one, a tick
    // behind it, and so a second behind just past a second's turn.
    const std::time_t before = RealTimeSeconds();
    SYSTEMTIME local{};
    GetLocalTime(&local);
    const std::time_t after = RealTimeSeconds();

    std::tm fields{};
    fields.tm_year = local.wYear - 1900;
    fields.tm_mon = local.wMonth - 1;
    fields.tm_mday = local.wDay;
    fields.tm_hour = local.wHour;
    fields.tm_min = local.wMinute;
    fields.tm_sec = local.wSecond;
    const std::int64_t moment = timegm(&fields) - c.offsetSeconds;
    EXPECT_GE(moment, before) << Text(local);
    EXPECT_LE(moment, after) << Text(local);
    EXPECT_EQ(local.wDayOfWeek, fields.tm_wday) << Text(local);
    EXPECT_LT(local.wMilliseconds, 1000);
  }
}

// Ticks of a UTC calendar time.
std::int64_t TicksOfUtc(int year, int month, int day, int hour, int minute) {
  const SYSTEMTIME universal = Utc(year, month, day, hour, minute);
  std::tm fields{};
  fields.tm_year = universal.wYear - 1900;
  fields.tm_mon = universal.wMonth - 1;
  fields.tm_mday = universal.wDay;
  fields.tm_hour = universal.wHour;
  fields.tm_min = universal.wMinute;
  return (timegm(&fields) + kSecondsFrom1601To1970) * kTicksPerSecond;
}

// The zone's offset now, in seconds east, by the C library itself.
std::int64_t OffsetNow() {
  tzset();
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local.tm_gmtoff;
}

// As documented: the offset in force now, applied to any time, summer or
// winter.
TEST(FileTimeToLocalFileTimeTest, AppliesTheOffsetInForceNowToAnyTime) {
  ScopedTimeZone timeZone("UTC");
  for (const char* zone : {"JST-9", "EST5", "Europe/Berlin"}) {
    timeZone.Set(zone);
    const std::int64_t offset = OffsetNow() * kTicksPerSecond;
    for (const std::int64_t ticks : {TicksOfUtc(2013, 7, 14, 22, 30), TicksOfUtc(2013, 1, 14, 22, 30)}) {
      const FILETIME universal = FileTimeFromTicks(static_cast<std::uint64_t>(ticks));
      FILETIME local{};
      ASSERT_TRUE(FileTimeToLocalFileTime(&universal, &local)) << zone;
      EXPECT_EQ(ticks + offset, static_cast<std::int64_t>(TicksOf(local))) << zone;
    }
  }
}

TEST(FileTimeToLocalFileTimeTest, RejectsTimesOutsideTheRange) {
  ScopedTimeZone timeZone("EST5");
  const FILETIME invalid[] = {FileTimeFromTicks(0), FileTimeFromTicks(0x8000000000000000)};
  for (const FILETIME& universal : invalid) {
    FILETIME local{};
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(FileTimeToLocalFileTime(&universal, &local)) << TicksOf(universal);
    EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
  }
  timeZone.Set("JST-9");
  const FILETIME latest = FileTimeFromTicks(0x7FFFFFFFFFFFFFFF);
  FILETIME local{};
  EXPECT_FALSE(FileTimeToLocalFileTime(&latest, &local));
  EXPECT_FALSE(FileTimeToLocalFileTime(nullptr, &local));
  EXPECT_FALSE(FileTimeToLocalFileTime(&latest, nullptr));
}

// The hour of July 14, 22:30 UTC in the zone as the conversion sees it.
int HourOfSummerNight() {
  const SYSTEMTIME universal = Utc(2013, 7, 14, 22, 30);
  SYSTEMTIME local{};
  SystemTimeToTzSpecificLocalTime(nullptr, &universal, &local);
  return local.wHour;
}

// Makes the file /etc/localtime names show `zone`, in this process's own
// mount namespace.
bool ShowZoneAsSystemZone(const char* zone) {
  char target[PATH_MAX];
  if (realpath("/etc/localtime", target) == nullptr) return false;
  const std::string source = std::string("/usr/share/zoneinfo/") + zone;
  return mount(source.c_str(), target, nullptr, MS_BIND, nullptr) == 0;
}

// With TZ unset the system zone is read with the clock, once per
// transfer, and not on every conversion. Needs a mount namespace of its
// own, in a child process, to change the system zone.
TEST(ZoneReadingTest, SystemZoneIsReadWithTheClockNotPerConversion) {
  const pid_t child = fork();
  ASSERT_NE(-1, child);
  if (child == 0) {
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        !ShowZoneAsSystemZone("UTC")) {
      _exit(77);
    }
    unsetenv("TZ");
    SYSTEMTIME now{};
    GetLocalTime(&now);
    const int before = HourOfSummerNight();
    if (!ShowZoneAsSystemZone("Europe/Berlin")) _exit(77);
    const int unread = HourOfSummerNight();
    GetLocalTime(&now);
    const int read = HourOfSummerNight();
    _exit(before == 22 && unread == 22 && read == 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no mount namespace of its own here";
  EXPECT_EQ(0, WEXITSTATUS(status));
}

}  // namespace
}  // namespace qel::posix
