/*
 * Turns written text or a count of seconds into calendar fields. The two text parsers differ only
 * in the separators they hand to one shared parser, while a count is split into whole days and a
 * time of day. Both paths gather plain ints in a local struct, and one last range check decides
 * whether the caller's date is written, so refused input leaves it unchanged.
 */
#include "dates_and_checks/capture_calendar.h"

namespace qel {

namespace {

struct Fields {
  int year, month, day, hour, minute, second;
};

bool IsLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

// The month is tested before the day because DaysInMonth indexes its table with it. Negative times
// need no test, since digits and an unsigned remainder yield none. The utc and durationSeconds
// members keep their values.
bool Fill(const Fields& f, CaptureDate& date) {
  if (f.year < 1 || f.year > 9999 || f.month < 1 || f.month > 12 || f.day < 1 ||
      f.day > DaysInMonth(f.year, f.month) || f.hour > 23 || f.minute > 59 || f.second > 59) {
    return false;
  }
  date.year = static_cast<std::uint16_t>(f.year);
  date.month = static_cast<std::uint8_t>(f.month);
  date.day = static_cast<std::uint8_t>(f.day);
  date.hour = static_cast<std::uint8_t>(f.hour);
  date.minute = static_cast<std::uint8_t>(f.minute);
  date.second = static_cast<std::uint8_t>(f.second);
  return true;
}

// The `count` decimal digits at `text`; false at any other character.
bool Digits(const std::uint8_t* text, int count, int& value) {
  value = 0;
  for (int i = 0; i < count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

// "YYYY?MM?DD?HH:MM:SS": one of `dateSeparators` (the same twice) between
// the date's fields, one of `betweenSeparators` before the time.
bool ParseFields(const std::uint8_t* text, std::size_t length, const char* dateSeparators,
                 const char* betweenSeparators, CaptureDate& date) {
  constexpr std::size_t kLength = 19;
  if (text == nullptr || length < kLength) return false;
  auto oneOf = [](std::uint8_t c, const char* set) {
    for (; *set != '\0'; ++set) {
      if (c == static_cast<unsigned char>(*set)) return true;
    }
    return false;
  };
  // The second date separator must repeat the first, so 2024:05-01 is refused. Bytes past the 19th
  // are not looked at.
  if (!oneOf(text[4], dateSeparators) || text[7] != text[4] ||
      !oneOf(text[10], betweenSeparators) || text[13] != ':' || text[16] != ':') {
    return false;
  }
  Fields f{};
  return Digits(text, 4, f.year) && Digits(text + 5, 2, f.month) && Digits(text + 8, 2, f.day) &&
         Digits(text + 11, 2, f.hour) && Digits(text + 14, 2, f.minute) &&
         Digits(text + 17, 2, f.second) && Fill(f, date);
}

// Howard Hinnant's days-to-civil: the proleptic Gregorian date of a count
// of days since 1970-01-01.
Fields CivilFromDays(std::int64_t days) {
  // Moves day 0 to 0000-03-01, so that a leap day ends its counted year.
  days += 719468;
  // Division truncates toward zero, so a negative count is lowered first to round down: -1 gives
  // era -1, not 0.
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t dayOfEra = days - era * 146097;
  const std::int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;
  Fields f{};
  f.day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
  f.month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
  // January and February close the counted year before. For 1970-01-01, era 4 and yearOfEra 369
  // make 1969, and month 1 adds the missing year.
  f.year = static_cast<int>(yearOfEra + era * 400 + (f.month <= 2 ? 1 : 0));
  return f;
}

}  // namespace

bool ParseExifDateText(const std::uint8_t* text, std::size_t length, CaptureDate& date) {
  return ParseFields(text, length, ":-", " T", date);
}

bool ParseIsoDateText(const std::uint8_t* text, std::size_t length, CaptureDate& date) {
  return ParseFields(text, length, "-", "T ", date);
}

bool DateFromSeconds1904(std::uint64_t seconds, CaptureDate& date) {
  // Far beyond year 9999, which no calendar check lets through anyway.
  constexpr std::uint64_t kMaxSeconds = 400ull * 366 * 86400 * 25;
  constexpr std::int64_t kDays1904To1970 = 24107;
  // Zero is refused although it would convert to 1904-01-01. The upper bound keeps the year well
  // within an int for Fill to judge.
  if (seconds == 0 || seconds > kMaxSeconds) return false;
  const std::int64_t days = static_cast<std::int64_t>(seconds / 86400) - kDays1904To1970;
  const std::uint64_t inDay = seconds % 86400;
  Fields f = CivilFromDays(days);
  f.hour = static_cast<int>(inDay / 3600);
  f.minute = static_cast<int>(inDay / 60 % 60);
  f.second = static_cast<int>(inDay % 60);
  return Fill(f, date);
}

}  // namespace qel
