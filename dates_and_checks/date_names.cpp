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

bool IsLeapYear(unsigned year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Whether `later` is the calendar day after `date`.
bool IsNextDay(const SYSTEMTIME& date, const SYSTEMTIME& later) {
  static constexpr unsigned kDaysIn[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const unsigned days = kDaysIn[(date.wMonth - 1) % 12] + (date.wMonth == 2 && IsLeapYear(date.wYear));
  if (date.wDay < days) {
    return later.wYear == date.wYear && later.wMonth == date.wMonth && later.wDay == date.wDay + 1;
  }
  if (date.wMonth < 12) {
    return later.wYear == date.wYear && later.wMonth == date.wMonth + 1 && later.wDay == 1;
  }
  return later.wYear == date.wYear + 1 && later.wMonth == 1 && later.wDay == 1;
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
  hours_.clear();
  lastKnown_ = nullptr;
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
  // Far from both ends of the range, so no hour's end below can overflow.
  if (ticks >> 62 != 0) return LocalDate(fileTime, date);
  const LocalHour& hour = HourOf(ticks);
  if (hour.kind != LocalHour::Kind::kSteady) return LocalDate(fileTime, date);
  date = ticks < hour.dateChangesAt ? hour.before : hour.after;
  return true;
}

const FileDateNames::LocalHour& FileDateNames::HourOf(std::uint64_t ticks) {
  const std::uint64_t number = ticks / kTicksPerHour;
  if (lastKnown_ == nullptr || number != lastHour_) {
    const auto [found, added] =
        hours_.try_emplace(number, LocalHour{LocalHour::Kind::kMetOnce, 0, {}, {}});
    lastHour_ = number;
    lastKnown_ = &found->second;
    if (added) return *lastKnown_;
  }
  if (lastKnown_->kind == LocalHour::Kind::kMetOnce) *lastKnown_ = ConvertedHour(number);
  return *lastKnown_;
}

FileDateNames::LocalHour FileDateNames::ConvertedHour(std::uint64_t hour) {
  LocalHour converted{LocalHour::Kind::kChanging, 0, {}, {}};
  const std::uint64_t from = hour * kTicksPerHour;
  const std::uint64_t last = from + kTicksPerHour - kTicksPerMillisecond;
  SYSTEMTIME start{};
  SYSTEMTIME end{};
  if (!LocalDate(FileTimeFromTicks(from), start) || !LocalDate(FileTimeFromTicks(last), end)) {
    return converted;
  }
  // The local times of the hour's start and of its last millisecond lie
  // as far apart as the UTC ones only where one offset held between them.
  const std::uint64_t startIntoDay = TicksIntoDay(start);
  const std::uint64_t endIntoDay = TicksIntoDay(end);
  const std::uint64_t span = last - from;
  if (SameDate(start, end)) {
    if (endIntoDay < startIntoDay || endIntoDay - startIntoDay != span) return converted;
    converted.dateChangesAt = from + kTicksPerHour;
  } else {
    if (!IsNextDay(start, end) || endIntoDay + kTicksPerDay - startIntoDay != span) return converted;
    converted.dateChangesAt = from + (kTicksPerDay - startIntoDay);
  }
  converted.kind = LocalHour::Kind::kSteady;
  converted.before = start;
  converted.after = end;
  return converted;
}

}  // namespace qel
