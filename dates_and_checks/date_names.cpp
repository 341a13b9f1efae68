#include "dates_and_checks/date_names.h"

#include <cstdint>
#include <iterator>
#include <vector>

#include "platform/file_ticks.h"
#include "platform/platform_calls.h"

namespace qel {

namespace {

constexpr LCTYPE kDefaultShortDate = LOCALE_NOUSEROVERRIDE | LOCALE_SSHORTDATE;

// The text of a call that fills a buffer as the Win32 locale calls do:
// `call(buffer, size)` gives the units written with the NUL, with size 0
// the size needed, and 0 on failure. Written at once into a buffer that
// holds every short-date format and date folder name, sized by a call of
// its own only for a longer text; empty on failure.
template <typename Call>
WString TextOfCall(const Call& call) {
  WCHAR text[80];
  const int length = call(text, static_cast<int>(std::size(text)));
  if (length > 0) return WString(text, static_cast<std::size_t>(length - 1));
  const int size = call(nullptr, 0);
  if (size <= 0) return WString();
  std::vector<WCHAR> buffer(static_cast<std::size_t>(size));
  if (call(buffer.data(), size) == 0) return WString();
  return WString(buffer.data());
}

// `date` formatted with `pattern`; empty on failure.
WString FormatDate(const SYSTEMTIME& date, const WString& pattern) {
  return TextOfCall([&](LPWSTR text, int size) {
    return platform::api.GetDateFormatW(LOCALE_USER_DEFAULT, 0, &date, pattern.c_str(), text, size);
  });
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

// The name of a file whose date is not known: empty.
const WString& NoName() {
  static const WString none;
  return none;
}

std::uint32_t KeyOf(const SYSTEMTIME& date, bool withDay) {
  return (std::uint32_t{date.wYear} << 9) | (date.wMonth << 5) | (withDay ? date.wDay : 0u);
}

}  // namespace

bool GetDatePattern(WString& pattern, bool byDay) {
  pattern.clear();
  const WString text = TextOfCall([](LPWSTR format, int size) {
    return platform::api.GetLocaleInfoW(LOCALE_USER_DEFAULT, kDefaultShortDate, format, size);
  });
  const std::size_t first = text.find_first_of(WIDE("yMd"));
  if (first == WString::npos) return false;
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
  patternShowsDay_ = pattern.find(WIDE('d')) != WString::npos;
  names_.clear();
  lastName_ = nullptr;
}

const WString& FileDateNames::NameOf(const FILETIME& fileTime) {
  SYSTEMTIME date{};
  if (!FileDate(fileTime, clock_, date)) return NoName();
  const std::uint32_t key = KeyOf(date, patternShowsDay_);
  if (lastName_ != nullptr && key == lastKey_) return *lastName_;
  auto known = names_.find(key);
  if (known == names_.end()) {
    WString name = FormatDate(date, pattern_);
    // A date that could not be formatted is asked again next time.
    if (name.empty()) return NoName();
    known = names_.emplace(key, std::move(name)).first;
  }
  lastKey_ = key;
  lastName_ = &known->second;
  return *lastName_;
}

}  // namespace qel
