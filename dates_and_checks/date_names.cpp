#include "dates_and_checks/date_names.h"

#include <cstdint>
#include <vector>

#include "platform/file_ticks.h"
#include "platform/platform_calls.h"

namespace qel {

namespace {

constexpr LCTYPE kDefaultShortDate = LOCALE_NOUSEROVERRIDE | LOCALE_SSHORTDATE;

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
}

WString FileDateNames::NameOf(const FILETIME& fileTime) {
  SYSTEMTIME date{};
  if (!FileDate(fileTime, clock_, date)) return WString();
  const std::uint32_t key = (std::uint32_t{date.wYear} << 9) | (date.wMonth << 5) | date.wDay;
  const auto known = names_.find(key);
  if (known != names_.end()) return known->second;
  WString name = FormatDate(date, pattern_);
  // A date that could not be formatted is asked again next time.
  if (!name.empty()) names_.emplace(key, name);
  return name;
}

}  // namespace qel
