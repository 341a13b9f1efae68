#include "dates_and_checks/date_names.h"

#include <cstdint>
#include <vector>

#include "platform/file_ticks.h"
#include "platform/platform_calls.h"

namespace qel {

namespace {

constexpr LCTYPE kDefaultShortDate = LOCALE_NOUSEROVERRIDE | LOCALE_SSHORTDATE;

constexpr std::uint64_t kTicksPerMillisecond = kTicksPerSecond / 1000;
constexpr std::uint64_t kTicksPerHour = std::uint64_t{3600} * kTicksPerSecond;
constexpr std::uint64_t kTicksPerDay = 24 * kTicksPerHour;
// Files of a day converted one by one before its span is found: the span
// costs 25 conversions more, which a day of fewer files does not repay.
constexpr std::uint32_t kFilesBeforeSpan = 8;

// `date` formatted with `pattern`, sized by the same call; empty on failure.
WString FormatDate(const SYSTEMTIME& date, const WString& pattern) {
  const int size =
      platform::api.GetDateFormatW(LOCALE_USER_DEFAULT, 0, &date, pattern.c_str(), nullptr, 0);
  if (size <= 0) return WString();
  std::vector<WCHAR> buffer(static_cast<std::size_t>(size));
  if (platform::api.GetDateFormatW(LOCALE_USER_DEFAULT, 0, &date, pattern.c_str(), buffer.data(),
                                   size) == 0) {
    return WString();
  }
  return WString(buffer.data());
}

// The camera's clock: `fileTime` with the driver's offset added back.
bool WallClockDate(const FILETIME& fileTime, LONG offsetMinutes, SYSTEMTIME& date) {
  const std::int64_t shift = std::int64_t{offsetMinutes} * 60 * kTicksPerSecond;
  const std::uint64_t ticks = TicksOf(fileTime);
  // A time the shift would take before 1601 or past the range is none;
  // the top bit set is no time, as FileTimeToSystemTime then says.
  if (ticks >> 63 != 0 || (shift < 0 && ticks < static_cast<std::uint64_t>(-shift))) return false;
  const FILETIME wallClock = FileTimeFromTicks(ticks + static_cast<std::uint64_t>(shift));
  return platform::api.FileTimeToSystemTime(&wallClock, &date) != FALSE;
}

// The local date of the UTC moment `fileTime`, by the rules in force then.
bool LocalDate(const FILETIME& fileTime, SYSTEMTIME& date) {
  SYSTEMTIME universal{};
  return platform::api.FileTimeToSystemTime(&fileTime, &universal) &&
         platform::api.SystemTimeToTzSpecificLocalTime(nullptr, &universal, &date);
}

// The calendar date of a card file's time, as the card's clock has it.
bool FileDate(const FILETIME& fileTime, const CardClock& clock, SYSTEMTIME& date) {
  return clock.wallClock ? WallClockDate(fileTime, clock.offsetMinutes, date)
                         : LocalDate(fileTime, date);
}

bool SameDate(const SYSTEMTIME& a, const SYSTEMTIME& b) {
  return a.wYear == b.wYear && a.wMonth == b.wMonth && a.wDay == b.wDay;
}

// The time of day of `time`, in ticks to the millisecond.
std::uint64_t TicksIntoDay(const SYSTEMTIME& time) {
  const std::uint64_t milliseconds =
      ((std::uint64_t{time.wHour} * 60 + time.wMinute) * 60 + time.wSecond) * 1000 +
      time.wMilliseconds;
  return milliseconds * kTicksPerMillisecond;
}

}  // namespace

bool GetDatePattern(WString& pattern, bool byDay) {
  pattern.clear();
  const int size = platform::api.GetLocaleInfoW(LOCALE_USER_DEFAULT, kDefaultShortDate, nullptr, 0);
  if (size <= 0) return false;
  std::vector<WCHAR> format(static_cast<std::size_t>(size));
  if (platform::api.GetLocaleInfoW(LOCALE_USER_DEFAULT, kDefaultShortDate, format.data(), size) ==
      0) {
    return false;
  }
  const WStringView text(format.data());
  const std::size_t first = text.find_first_of(WIDE("yMd"));
  if (first == WStringView::npos) return false;
  switch (text[first]) {
    case WIDE('M'): pattern = WIDE("MMddyyyy"); break;
    case WIDE('d'): pattern = WIDE("ddMMyyyy"); break;
    default: pattern = WIDE("yyyyMMdd"); break;
  }
  if (!byDay) RemoveAll(pattern, WIDE("d"));
  return true;
}

WString GetTodayText(const WString& pattern) {
  SYSTEMTIME today{};
  platform::api.GetLocalTime(&today);
  return FormatDate(today, pattern);
}

WString GetFileDateText(const FILETIME& fileTime, const WString& pattern, const CardClock& clock) {
  SYSTEMTIME date{};
  return FileDate(fileTime, clock, date) ? FormatDate(date, pattern) : WString();
}

void FileDateNames::Reset(const WString& pattern, const CardClock& clock) {
  pattern_ = pattern;
  clock_ = clock;
  names_.clear();
  convertedFiles_.clear();
  days_.clear();
  lastDay_ = LocalDay{};
}

const WString& FileDateNames::NameOf(const FILETIME& fileTime) {
  static const WString kNone;
  SYSTEMTIME date{};
  if (!DateOf(fileTime, date)) return kNone;
  const std::uint32_t key = KeyOf(date);
  const auto known = names_.find(key);
  if (known != names_.end()) return known->second;
  WString name = FormatDate(date, pattern_);
  // A date that could not be formatted is asked again next time.
  if (name.empty()) return kNone;
  return names_.emplace(key, std::move(name)).first->second;
}

std::uint32_t FileDateNames::KeyOf(const SYSTEMTIME& date) {
  return (std::uint32_t{date.wYear} << 9) | (date.wMonth << 5) | date.wDay;
}

bool FileDateNames::DateOf(const FILETIME& fileTime, SYSTEMTIME& date) {
  if (clock_.wallClock) return WallClockDate(fileTime, clock_.offsetMinutes, date);
  const std::uint64_t ticks = TicksOf(fileTime);
  if (const LocalDay* day = KnownDay(ticks)) {
    date = day->date;
    return true;
  }
  if (!LocalDate(fileTime, date)) return false;
  if (++convertedFiles_[KeyOf(date)] == kFilesBeforeSpan) RememberDay(ticks, date);
  return true;
}

const FileDateNames::LocalDay* FileDateNames::KnownDay(std::uint64_t ticks) {
  const auto holds = [ticks](const LocalDay& day) { return ticks >= day.from && ticks < day.to; };
  if (holds(lastDay_)) return &lastDay_;
  // A day's span is 24 hours long, so it starts on the UTC day of `ticks`
  // or on the one before.
  const std::uint64_t utcDay = ticks / kTicksPerDay;
  for (const std::uint64_t start : {utcDay, utcDay - 1}) {
    const auto known = days_.find(start);
    if (known != days_.end() && holds(known->second)) {
      lastDay_ = known->second;
      return &lastDay_;
    }
  }
  return nullptr;
}

void FileDateNames::RememberDay(std::uint64_t ticks, const SYSTEMTIME& local) {
  // Offsets from UTC are whole seconds, so the local time shares the
  // UTC time's ticks below the millisecond.
  const std::uint64_t intoDay = TicksIntoDay(local) + ticks % kTicksPerMillisecond;
  // Far from both ends of the range, so no sum below can overflow.
  if (ticks < intoDay || ticks >> 62 != 0) return;
  const std::uint64_t from = ticks - intoDay;
  // The start of each hour of the day, and its last millisecond, must be
  // on the same day at the same offset as this file's time.
  for (std::uint64_t hour = 0; hour <= 24; ++hour) {
    const std::uint64_t after = hour < 24 ? hour * kTicksPerHour : kTicksPerDay - kTicksPerMillisecond;
    SYSTEMTIME sample{};
    if (!LocalDate(FileTimeFromTicks(from + after), sample) || !SameDate(sample, local) ||
        TicksIntoDay(sample) != after) {
      return;
    }
  }
  lastDay_ = LocalDay{from, from + kTicksPerDay, local};
  // Two days may start on one UTC day only where an offset changes at
  // midnight; the later one found takes the place, as either is right.
  days_[from / kTicksPerDay] = lastDay_;
}

}  // namespace qel
