// GetLocalTime, FileTimeToSystemTime, FileTimeToLocalFileTime and
// SystemTimeToTzSpecificLocalTime.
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
// timestamp gets summer time even when converted in winter. A card's
// files are converted one by one, each on the thread that names its
// folder, and the C library takes a lock of the whole process for each
// conversion; so each thread keeps, for each span between two changes of
// the zone (zone_changes.h) it converted a moment in, the offset the C
// library gave that moment, and converts any other moment of the span by
// that offset alone.
// FileTimeToLocalFileTime, as documented, applies the offset in force now
// to any time.
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/posix/calendar.h"
#include "platform/posix/file_times.h"
#include "platform/posix/posix_calls.h"
#include "platform/posix/zone_changes.h"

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

// The zone as last read: TZ's text (none when unset) at that reading, and
// the zone's changes as its file gives them. The C library's zone state
// is the process's, so this is too. `number` counts the readings; 0
// before the first.
struct ZoneReading {
  std::mutex mutex;
  std::atomic<std::uint64_t> number{0};
  std::optional<std::string> tz;
  std::shared_ptr<const ZoneChanges> changes;
};

ZoneReading& LastZoneReading() {
  static ZoneReading reading;
  return reading;
}

// An offset of a span not converted in yet, and of one whose ends the C
// library gives other offsets than its inside (a zone file it does not
// read as this does).
constexpr long kNotLearnt = std::numeric_limits<long>::min();
constexpr long kUnusable = kNotLearnt + 1;

// What a thread saw of the last reading: its number, TZ's text and the
// zone's changes then; and the offset of each span of them that it
// converted a moment in.
struct ReadingSeen {
  std::uint64_t number = 0;
  std::optional<std::string> tz;
  std::shared_ptr<const ZoneChanges> changes;
  std::vector<long> offsets;  // by span number
};

thread_local ReadingSeen seen;

bool SameTz(const char* tz, const std::optional<std::string>& last) {
  return tz ? last && *last == tz : !last;
}

// Reads the zone, or with `always` false only when TZ has changed since
// it was last read. A thread that saw the last reading with TZ's text as
// it is takes no lock.
void ReadZone(bool always) {
  ZoneReading& last = LastZoneReading();
  const char* tz = std::getenv("TZ");
  if (!always && seen.number != 0 && seen.number == last.number.load(std::memory_order_acquire) &&
      SameTz(tz, seen.tz)) {
    return;
  }
  const std::lock_guard<std::mutex> lock(last.mutex);
  // What may fail to allocate is made before anything is changed.
  if (always || last.number == 0 || !SameTz(tz, last.tz)) {
    std::shared_ptr<const ZoneChanges> changes = last.changes;
    // The C library reads the file of a TZ that has not changed only once,
    // the system zone's on every tzset.
    if (tz == nullptr || last.number == 0 || !SameTz(tz, last.tz)) {
      changes = std::make_shared<const ZoneChanges>(ZoneChanges::Read(tz));
    }
    std::optional<std::string> text = tz ? std::optional<std::string>(tz) : std::nullopt;
    tzset();
    last.changes = std::move(changes);
    last.tz = std::move(text);
    last.number.fetch_add(1, std::memory_order_release);
  }
  if (seen.number != last.number) {
    std::optional<std::string> text = last.tz;
    std::vector<long> offsets(last.changes->SpanCount(), kNotLearnt);
    seen.tz = std::move(text);
    seen.offsets = std::move(offsets);
    seen.changes = last.changes;
    seen.number = last.number;
  }
}

// The offset from UTC the C library gives `moment`, seconds since 1970.
std::optional<long> OffsetAt(std::int64_t moment) {
  const auto time = static_cast<time_t>(moment);
  tm local{};
  if (localtime_r(&time, &local) == nullptr) return std::nullopt;
  return local.tm_gmtoff;
}

// The offset of `span`, in which the C library gave a moment `offset`:
// that one, where it gives the same at both the span's ends.
long SpanOffset(const ZoneChanges::Span& span, long offset) {
  if (span.from != std::numeric_limits<std::int64_t>::min() && OffsetAt(span.from) != offset) return kUnusable;
  if (span.to != std::numeric_limits<std::int64_t>::max() && OffsetAt(span.to - 1) != offset) return kUnusable;
  return offset;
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

// Fills year, month and day from the days since 1601-01-01, by the
// days since 0000-03-01 in the proleptic Gregorian calendar: a year that
// starts in March ends with the leap day, so each month's first day
// follows from its number alone (153 days a five months).
void SetDate(std::int64_t days, SYSTEMTIME& t) {
  constexpr std::int64_t kDaysFromMarch0000To1601 = 584'694;
  const std::int64_t fromMarch = days + kDaysFromMarch0000To1601;
  const std::int64_t era = fromMarch / kDaysPer400Years;
  const std::int64_t ofEra = fromMarch - era * kDaysPer400Years;
  const std::int64_t yearOfEra =
      (ofEra - ofEra / (kDaysPer4Years - 1) + ofEra / kDaysPer100Years - ofEra / (kDaysPer400Years - 1)) /
      kDaysPerYear;
  const std::int64_t dayOfYear = ofEra - (kDaysPerYear * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const std::int64_t fromMarchMonth = (5 * dayOfYear + 2) / 153;
  const std::int64_t month = fromMarchMonth < 10 ? fromMarchMonth + 3 : fromMarchMonth - 9;
  t.wYear = static_cast<WORD>(era * 400 + yearOfEra + (month <= 2));
  t.wMonth = static_cast<WORD>(month);
  t.wDay = static_cast<WORD>(dayOfYear - (153 * fromMarchMonth + 2) / 5 + 1);
}

// The days since 1601-01-01 of a valid date: SetDate undone. 1600 is a
// leap year of every rule, so the leap years before `t`'s are the
// multiples of 4, 100 and 400 among its years since 1601.
std::int64_t DaysOf(const SYSTEMTIME& t) {
  const std::int64_t years = t.wYear - 1601;
  return years * kDaysPerYear + years / 4 - years / 100 + years / 400 +
         DaysBeforeMonth(t.wYear, t.wMonth) + t.wDay - 1;
}

// The time of day and date of `local`, seconds since 1970 as if UTC;
// false before 1601.
bool LocalFromSeconds(std::int64_t local, WORD milliseconds, SYSTEMTIME& t) {
  const std::int64_t days = (local >= 0 ? local : local - (kSecondsPerDay - 1)) / kSecondsPerDay + kDaysFrom1601To1970;
  if (days < 0) return false;
  const std::int64_t ofDay = local - (days - kDaysFrom1601To1970) * kSecondsPerDay;
  SetDate(days, t);
  t.wDayOfWeek = static_cast<WORD>((kDayOfWeekOf1601 + days) % 7);
  t.wHour = static_cast<WORD>(ofDay / 3'600);
  t.wMinute = static_cast<WORD>(ofDay / 60 % 60);
  t.wSecond = static_cast<WORD>(ofDay % 60);
  t.wMilliseconds = milliseconds;
  return true;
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
  // The moment by arithmetic, as timegm would give it after normalising
  // every field under the C library's lock.
  const std::int64_t seconds =
      (DaysOf(*universalTime) - kDaysFrom1601To1970) * kSecondsPerDay +
      (universalTime->wHour * 60 + universalTime->wMinute) * 60 + universalTime->wSecond;
  ReadZone(false);
  // By the offset of its span where this thread converted in that span
  // before; else by the C library, whose offset then holds for the span.
  const std::optional<ZoneChanges::Span> span = seen.changes->SpanOf(seconds);
  long* const spanOffset = span ? &seen.offsets[span->number] : nullptr;
  if (spanOffset != nullptr && *spanOffset != kNotLearnt && *spanOffset != kUnusable &&
      LocalFromSeconds(seconds + *spanOffset, universalTime->wMilliseconds, *localTime)) {
    return TRUE;
  }
  const auto moment = static_cast<time_t>(seconds);
  tm local{};
  if (localtime_r(&moment, &local) == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  *localTime = FromTm(local, universalTime->wMilliseconds);
  if (spanOffset != nullptr && *spanOffset == kNotLearnt) *spanOffset = SpanOffset(*span, local.tm_gmtoff);
  return TRUE;
}

}  // namespace qel::posix
