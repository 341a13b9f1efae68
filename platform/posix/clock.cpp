// GetLocalTime, FileTimeToSystemTime, SystemTimeToFileTime,
// FileTimeToLocalFileTime and SystemTimeToTzSpecificLocalTime.
//
// Local time is the C library's current time zone, which tzset reads. With
// TZ unset, tzset stats /etc/localtime on every call, which a conversion
// per card file cannot afford; with TZ set and unchanged it reads nothing.
// So the zone is read afresh whenever the clock is read (GetLocalTime: a
// transfer reads today's date once, before its files), and the
// conversions read it again only when TZ's text has changed since. A
// process that changes TZ sees the change at once; a change of the system
// zone is seen from the next reading of the clock on.
//
// SystemTimeToTzSpecificLocalTime knows only the current zone: a time
// zone record other than null fails with ERROR_NOT_SUPPORTED. It applies
// the zone's rules in force at the converted moment itself, so a summer
// timestamp gets summer time even when converted in winter.
// FileTimeToLocalFileTime, as documented, applies the offset in force now
// to any time.
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <optional>
#include <string>

#include "platform/posix/calendar.h"
#include "platform/posix/file_times.h"
#include "platform/posix/posix_calls.h"

namespace qel::posix {

namespace {

constexpr std::int64_t kTicksPerMillisecond = 10'000;
constexpr std::int64_t kMillisecondsPerDay = 86'400'000;
constexpr std::int64_t kDaysPer400Years = 146'097;
constexpr std::int64_t kDaysPer100Years = 36'524;
constexpr std::int64_t kDaysPer4Years = 1'461;
constexpr std::int64_t kDaysPerYear = 365;
constexpr std::int64_t kDaysFrom1601To1970 = 134'774;
constexpr std::int64_t kSecondsPerDay = 86'400;
// 1601-01-01, where FILETIME begins, was a Monday.
constexpr std::int64_t kDayOfWeekOf1601 = 1;
// As on Windows, a time with the top bit set is no time.
constexpr std::int64_t kLatestTicks = std::numeric_limits<std::int64_t>::max();

// Whether the zone has been read, and TZ's text (none when unset) at that
// reading. The C library's zone state is the process's, so this is too.
struct ZoneReading {
  std::mutex mutex;
  bool done = false;
  std::optional<std::string> tz;
};

ZoneReading& LastZoneReading() {
  static ZoneReading reading;
  return reading;
}

bool SameTz(const char* tz, const std::optional<std::string>& last) {
  return tz ? last && *last == tz : !last;
}

// Reads the zone, or with `always` false only when TZ has changed since
// it was last read.
void ReadZone(bool always) {
  ZoneReading& last = LastZoneReading();
  const std::lock_guard<std::mutex> lock(last.mutex);
  const char* tz = std::getenv("TZ");
  if (!always && last.done && SameTz(tz, last.tz)) return;
  tzset();
  last.tz = tz ? std::optional<std::string>(tz) : std::nullopt;
  last.done = true;
}

// The ticks of `time`, false when it is no time.
bool TicksOfTime(const FILETIME& time, std::int64_t& ticks) {
  const std::uint64_t value = TicksOf(time);
  if (value > std::uint64_t{kLatestTicks}) return false;
  ticks = static_cast<std::int64_t>(value);
  return true;
}

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// A time SYSTEMTIME can hold, from 1601-01-01 to 30827-12-31.
bool IsValidDateTime(const SYSTEMTIME& t) {
  return IsValidDate(t) && t.wHour < 24 && t.wMinute < 60 && t.wSecond < 60 &&
         t.wMilliseconds < 1000;
}

SYSTEMTIME FromTm(const tm& t, long milliseconds) {
  SYSTEMTIME result;
  result.wYear = static_cast<WORD>(t.tm_year + 1900);
  result.wMonth = static_cast<WORD>(t.tm_mon + 1);
  result.wDayOfWeek = static_cast<WORD>(t.tm_wday);
  result.wDay = static_cast<WORD>(t.tm_mday);
  result.wHour = static_cast<WORD>(t.tm_hour);
  result.wMinute = static_cast<WORD>(t.tm_min);
  result.wSecond = static_cast<WORD>(t.tm_sec);
  result.wMilliseconds = static_cast<WORD>(milliseconds);
  return result;
}

// Fills year, month and day from the days since 1601-01-01. 1601 begins a
// 400-year cycle of the Gregorian calendar; the last century of a cycle and
// the last year of a four-year span are a day longer, hence the caps at 3.
void SetDate(std::int64_t days, SYSTEMTIME& t) {
  const std::int64_t cycles400 = days / kDaysPer400Years;
  days %= kDaysPer400Years;
  const std::int64_t centuries = std::min<std::int64_t>(days / kDaysPer100Years, 3);
  days -= centuries * kDaysPer100Years;
  const std::int64_t cycles4 = days / kDaysPer4Years;
  days %= kDaysPer4Years;
  const std::int64_t years = std::min<std::int64_t>(days / kDaysPerYear, 3);
  days -= years * kDaysPerYear;

  const int year = static_cast<int>(1601 + cycles400 * 400 + centuries * 100 + cycles4 * 4 + years);
  // Every month is shorter than 32 days, so the date's month is this one
  // or one of the next two.
  int month = static_cast<int>(days / 32) + 1;
  while (month < 12 && days >= DaysBeforeMonth(year, month + 1)) ++month;
  t.wYear = static_cast<WORD>(year);
  t.wMonth = static_cast<WORD>(month);
  t.wDay = static_cast<WORD>(days - DaysBeforeMonth(year, month) + 1);
}

// The days since 1601-01-01 of a valid date: SetDate undone. 1600 is a
// leap year of every rule, so the leap years before `t`'s are the
// multiples of 4, 100 and 400 among its years since 1601.
std::int64_t DaysOf(const SYSTEMTIME& t) {
  const std::int64_t years = t.wYear - 1601;
  return years * kDaysPerYear + years / 4 - years / 100 + years / 400 +
         DaysBeforeMonth(t.wYear, t.wMonth) + t.wDay - 1;
}

}  // namespace

void GetLocalTime(SYSTEMTIME* systemTime) {
  if (systemTime == nullptr) return;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  ReadZone(true);
  // localtime_r fails only for years an int cannot hold, never for now.
  tm local{};
  localtime_r(&now.tv_sec, &local);
  *systemTime = FromTm(local, now.tv_nsec / 1'000'000);
}

BOOL FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* systemTime) {
  if (fileTime == nullptr || systemTime == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  std::int64_t ticks = 0;
  if (!TicksOfTime(*fileTime, ticks)) return Fail(ERROR_INVALID_PARAMETER);
  const std::int64_t milliseconds = ticks / kTicksPerMillisecond;
  const std::int64_t days = milliseconds / kMillisecondsPerDay;
  const std::int64_t ofDay = milliseconds % kMillisecondsPerDay;
  SetDate(days, *systemTime);
  systemTime->wDayOfWeek = static_cast<WORD>((kDayOfWeekOf1601 + days) % 7);
  systemTime->wHour = static_cast<WORD>(ofDay / 3'600'000);
  systemTime->wMinute = static_cast<WORD>(ofDay / 60'000 % 60);
  systemTime->wSecond = static_cast<WORD>(ofDay / 1'000 % 60);
  systemTime->wMilliseconds = static_cast<WORD>(ofDay % 1'000);
  return TRUE;
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* systemTime, FILETIME* fileTime) {
  if (systemTime == nullptr || fileTime == nullptr || !IsValidDateTime(*systemTime)) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  const std::int64_t milliseconds =
      DaysOf(*systemTime) * kMillisecondsPerDay +
      ((systemTime->wHour * 60 + systemTime->wMinute) * 60 + systemTime->wSecond) * 1'000 +
      systemTime->wMilliseconds;
  *fileTime = FileTimeFromTicks(static_cast<std::uint64_t>(milliseconds * kTicksPerMillisecond));
  return TRUE;
}

BOOL FileTimeToLocalFileTime(const FILETIME* fileTime, FILETIME* localFileTime) {
  if (fileTime == nullptr || localFileTime == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  ReadZone(false);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  const std::int64_t bias = std::int64_t{local.tm_gmtoff} * kTicksPerSecond;

  // A time before and after the shift.
  std::int64_t universal = 0;
  if (!TicksOfTime(*fileTime, universal) || (bias > 0 && universal > kLatestTicks - bias) ||
      universal + bias < 0) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  *localFileTime = FileTimeFromTicks(static_cast<std::uint64_t>(universal + bias));
  return TRUE;
}

BOOL SystemTimeToTzSpecificLocalTime(const TIME_ZONE_INFORMATION* timeZone,
                                     const SYSTEMTIME* universalTime, SYSTEMTIME* localTime) {
  if (timeZone != nullptr) return Fail(ERROR_NOT_SUPPORTED);
  if (universalTime == nullptr || localTime == nullptr || !IsValidDateTime(*universalTime)) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  // The moment by arithmetic, as timegm would give it at many times the cost.
  const std::int64_t seconds =
      (DaysOf(*universalTime) - kDaysFrom1601To1970) * kSecondsPerDay +
      (universalTime->wHour * 60 + universalTime->wMinute) * 60 + universalTime->wSecond;
  const auto moment = static_cast<time_t>(seconds);

  ReadZone(false);
  tm local{};
  if (localtime_r(&moment, &local) == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  *localTime = FromTm(local, universalTime->wMilliseconds);
  return TRUE;
}

}  // namespace qel::posix
