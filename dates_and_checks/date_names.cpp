#include "dates_and_checks/date_names.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

#include "platform/file_ticks.h"
#include "platform/platform_calls.h"
#include "qelman.h"

namespace qel {

namespace {

constexpr LCTYPE kDefaultShortDate = LOCALE_NOUSEROVERRIDE | LOCALE_SSHORTDATE;

constexpr std::uint64_t kTicksPerMillisecond = kTicksPerSecond / 1000;
constexpr std::uint64_t kTicksPerHour = std::uint64_t{3600} * kTicksPerSecond;
constexpr std::uint64_t kTicksPerDay = 24 * kTicksPerHour;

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

constexpr WStringView kIsoDay = WIDE("yyyy-MM-dd");
constexpr WStringView kIsoMonth = WIDE("yyyy-MM");
constexpr WStringView kYearFolder = WIDE("yyyy\\");

// An ISO picture holds a "-", which no locale's digits-only picture does.
bool IsIsoPattern(const WString& pattern) { return pattern.find(WIDE('-')) != WString::npos; }

// `value` in decimal, with leading zeros to `width` digits.
void AppendDigits(WString& text, unsigned value, std::size_t width) {
  WCHAR digits[10];
  std::size_t count = 0;
  do {
    digits[count++] = static_cast<WCHAR>(WIDE('0') + value % 10);
    value /= 10;
  } while (value != 0);
  text.append(width > count ? width - count : 0, WIDE('0'));
  while (count > 0) text += digits[--count];
}

// `date` by an ISO picture: yyyy, MM and dd are its fields, every other
// character stands for itself.
WString IsoDateText(const SYSTEMTIME& date, WStringView pattern) {
  const struct {
    WStringView picture;
    unsigned value;
  } fields[] = {{WIDE("yyyy"), date.wYear}, {WIDE("MM"), date.wMonth}, {WIDE("dd"), date.wDay}};
  WString text;
  while (!pattern.empty()) {
    const auto field = std::find_if(std::begin(fields), std::end(fields), [&](const auto& f) {
      return pattern.substr(0, f.picture.size()) == f.picture;
    });
    if (field == std::end(fields)) {
      text += pattern.front();
      pattern.remove_prefix(1);
    } else {
      AppendDigits(text, field->value, field->picture.size());
      pattern.remove_prefix(field->picture.size());
    }
  }
  return text;
}

// `date` formatted with `pattern`; empty on failure.
WString FormatDate(const SYSTEMTIME& date, const WString& pattern) {
  if (IsIsoPattern(pattern)) return IsoDateText(date, pattern);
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

bool IsLeapYear(unsigned year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The days from 1601-01-01 to `date`. 1600 is a leap year of every rule,
// so the leap years before `date`'s are the multiples of 4, 100 and 400
// among its years since 1601.
std::uint64_t DayNumber(const SYSTEMTIME& date) {
  static constexpr unsigned kDaysBefore[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  const std::uint64_t years = date.wYear - 1601u;
  const unsigned month = (date.wMonth - 1u) % 12;
  return years * 365 + years / 4 - years / 100 + years / 400 + kDaysBefore[month] +
         (month > 1 && IsLeapYear(date.wYear)) + date.wDay - 1;
}

unsigned DaysInMonth(const SYSTEMTIME& date) {
  static constexpr unsigned kDaysIn[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return kDaysIn[(date.wMonth - 1u) % 12] + (date.wMonth == 2 && IsLeapYear(date.wYear));
}

// The calendar day after `date`, and the one before it; no time of day.
SYSTEMTIME DateAfter(const SYSTEMTIME& date) {
  SYSTEMTIME after{};
  after.wYear = date.wYear;
  after.wMonth = date.wMonth;
  after.wDay = static_cast<WORD>(date.wDay + 1);
  after.wDayOfWeek = static_cast<WORD>((date.wDayOfWeek + 1) % 7);
  if (date.wDay < DaysInMonth(date)) return after;
  after.wDay = 1;
  after.wMonth = static_cast<WORD>(date.wMonth % 12 + 1);
  if (date.wMonth == 12) ++after.wYear;
  return after;
}

SYSTEMTIME DateBefore(const SYSTEMTIME& date) {
  SYSTEMTIME before{};
  before.wYear = date.wYear;
  before.wMonth = date.wMonth;
  before.wDay = static_cast<WORD>(date.wDay - 1);
  before.wDayOfWeek = static_cast<WORD>((date.wDayOfWeek + 6) % 7);
  if (date.wDay > 1) return before;
  before.wMonth = static_cast<WORD>((date.wMonth + 10) % 12 + 1);
  if (date.wMonth == 1) --before.wYear;
  before.wDay = static_cast<WORD>(DaysInMonth(before));
  return before;
}

// The time of day of `time`, in ticks to the millisecond.
std::uint64_t TicksIntoDay(const SYSTEMTIME& time) {
  const std::uint64_t milliseconds =
      ((std::uint64_t{time.wHour} * 60 + time.wMinute) * 60 + time.wSecond) * 1000 +
      time.wMilliseconds;
  return milliseconds * kTicksPerMillisecond;
}

// `time` as ticks since 1601, read as if it were UTC.
std::uint64_t TicksOfLocal(const SYSTEMTIME& time) {
  return DayNumber(time) * kTicksPerDay + TicksIntoDay(time);
}

// Whether `ticks` converts to the local time `local` (in ticks since 1601).
bool ConvertsTo(std::uint64_t ticks, std::uint64_t local) {
  SYSTEMTIME converted{};
  return LocalDate(FileTimeFromTicks(ticks), converted) && TicksOfLocal(converted) == local;
}

// Whether the memo takes `ticks`: far enough from both ends of the range
// that no day's span or guess below can leave it.
bool IsMemoised(std::uint64_t ticks) { return ticks >= 2 * kTicksPerDay && ticks >> 62 == 0; }

// The number of the local day of `ticks` if its offset is `offset`.
std::uint64_t DayGuess(std::uint64_t ticks, std::int64_t offset) {
  return (ticks + static_cast<std::uint64_t>(offset)) / kTicksPerDay;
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

bool GetFolderNamePattern(std::uint32_t folderNames, bool byDay, WString& pattern) {
  switch (folderNames) {
    case QEL_FOLDER_NAMES_ISO: pattern = byDay ? kIsoDay : kIsoMonth; return true;
    case QEL_FOLDER_NAMES_YEAR:
      pattern = kYearFolder;
      pattern += byDay ? kIsoDay : kIsoMonth;
      return true;
    default: return GetDatePattern(pattern, byDay);
  }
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
  days_.clear();
  lastOffset_ = 0;
  daySlots_.clear();  // filled at the first day confirmed: a mirror needs none
}

const WString& FileDateNames::NameOf(const FILETIME& fileTime) {
  const std::uint64_t ticks = TicksOf(fileTime);
  if (!clock_.wallClock && IsMemoised(ticks) && !daySlots_.empty()) {
    const LocalDay* slot = daySlots_[DayGuess(ticks, lastOffset_) % kDaySlots];
    if (slot != nullptr && slot->Holds(ticks) && slot->name != nullptr) return *slot->name;
  }
  return clock_.wallClock ? WallClockNameOf(fileTime) : ZoneNameOf(ticks, fileTime);
}

const WString& FileDateNames::WallClockNameOf(const FILETIME& fileTime) {
  SYSTEMTIME date{};
  if (!WallClockDate(fileTime, clock_.offsetMinutes, date)) return NoName();
  const WString* name = NameOfDate(date);
  return name != nullptr ? *name : NoName();
}

const WString& FileDateNames::ZoneNameOf(std::uint64_t ticks, const FILETIME& fileTime) {
  if (LocalDay* known = KnownDayOf(ticks)) return NameOfDay(*known);
  if (LocalDay* next = DayNextToKnown(ticks)) return NameOfDay(*next);
  SYSTEMTIME local{};
  if (!LocalDate(fileTime, local)) return NoName();
  const std::uint64_t number = DayNumber(local);
  const auto [found, added] = days_.try_emplace(number);
  LocalDay& day = found->second;
  if (added) day.date = local;
  if (IsMemoised(ticks)) {
    // The local midnight before the file, by the file's own offset.
    const std::uint64_t from = ticks - ticks % kTicksPerMillisecond - TicksIntoDay(local);
    lastOffset_ = static_cast<std::int64_t>(number * kTicksPerDay - from);
    if (added && SteadyDay(number, from)) {
      day.from = from;
      day.length = kTicksPerDay;
      Remember(number, day);
    }
  }
  return NameOfDay(day);
}

FileDateNames::LocalDay* FileDateNames::KnownDayOf(std::uint64_t ticks) {
  if (!IsMemoised(ticks)) return nullptr;
  // The day by the last offset met, or next to it where the file's own
  // offset differs and so moves it across a midnight.
  const std::uint64_t guess = DayGuess(ticks, lastOffset_);
  for (const std::uint64_t number : {guess, guess - 1, guess + 1}) {
    const auto found = days_.find(number);
    if (found != days_.end() && found->second.Holds(ticks)) return Remember(number, found->second);
  }
  return nullptr;
}

FileDateNames::LocalDay* FileDateNames::DayNextToKnown(std::uint64_t ticks) {
  if (!IsMemoised(ticks)) return nullptr;
  const std::uint64_t number = DayGuess(ticks, lastOffset_);
  if (days_.count(number) != 0) return nullptr;  // met, and its span holds no such time
  // The offset of a confirmed day next to it: if the day held it from end
  // to end, the day needs no conversion of the file's time.
  const auto confirmed = [this](std::uint64_t neighbour) {
    const auto found = days_.find(neighbour);
    return found != days_.end() && found->second.length != 0 ? &found->second : nullptr;
  };
  const LocalDay* before = confirmed(number - 1);
  const LocalDay* neighbour = before != nullptr ? before : confirmed(number + 1);
  if (neighbour == nullptr) return nullptr;
  const std::uint64_t neighbourNumber = before != nullptr ? number - 1 : number + 1;
  const auto offset = static_cast<std::int64_t>(neighbourNumber * kTicksPerDay - neighbour->from);
  if (DayGuess(ticks, offset) != number) return nullptr;
  const std::uint64_t from = number * kTicksPerDay - static_cast<std::uint64_t>(offset);
  if (!SteadyDay(number, from)) return nullptr;
  LocalDay& day = days_[number];
  day.date = before != nullptr ? DateAfter(before->date) : DateBefore(neighbour->date);
  day.from = from;
  day.length = kTicksPerDay;
  lastOffset_ = offset;
  return Remember(number, day);
}

FileDateNames::LocalDay* FileDateNames::Remember(std::uint64_t number, LocalDay& day) {
  if (daySlots_.empty()) daySlots_.assign(kDaySlots, nullptr);
  return daySlots_[number % kDaySlots] = &day;
}

bool FileDateNames::SteadyDay(std::uint64_t number, std::uint64_t from) const {
  // Local time at the day's start and at its last millisecond, where a
  // neighbouring day confirmed with the same offset does not vouch for it.
  const std::uint64_t next = from + kTicksPerDay;
  const auto before = days_.find(number - 1);
  const bool startHeld = (before != days_.end() && before->second.length != 0 &&
                          before->second.from + kTicksPerDay == from) ||
                         ConvertsTo(from, number * kTicksPerDay);
  if (!startHeld) return false;
  const auto after = days_.find(number + 1);
  const std::uint64_t lastLocal = (number + 1) * kTicksPerDay - kTicksPerMillisecond;
  return (after != days_.end() && after->second.length != 0 && after->second.from == next) ||
         ConvertsTo(next - kTicksPerMillisecond, lastLocal);
}

const WString& FileDateNames::NameOfDay(LocalDay& day) {
  if (day.name == nullptr) day.name = NameOfDate(day.date);
  return day.name != nullptr ? *day.name : NoName();
}

const WString* FileDateNames::NameOfDate(const SYSTEMTIME& date) {
  const std::uint32_t key = KeyOf(date, patternShowsDay_);
  const auto known = names_.find(key);
  if (known != names_.end()) return &known->second;
  WString name = FormatDate(date, pattern_);
  // A date that could not be formatted is asked again next time.
  if (name.empty()) return nullptr;
  return &names_.emplace(key, std::move(name)).first->second;
}

}  // namespace qel
