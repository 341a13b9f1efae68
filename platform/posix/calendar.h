// Gregorian calendar facts the date calls share.
#pragma once

#include "platform/posix/win32_types.h"

namespace qel::posix {

inline bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

inline int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// The days of `year` before the first of `month`.
inline int DaysBeforeMonth(int year, int month) {
  static constexpr int kDaysBefore[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  return kDaysBefore[month - 1] + (month > 2 && IsLeapYear(year));
}

// A date SYSTEMTIME can hold: 1601-01-01 to 30827-12-31. Time fields are
// not looked at.
inline bool IsValidDate(const SYSTEMTIME& date) {
  if (date.wYear < 1601 || date.wYear > 30827) return false;
  if (date.wMonth < 1 || date.wMonth > 12) return false;
  return date.wDay >= 1 && date.wDay <= DaysInMonth(date.wYear, date.wMonth);
}

// 0 = Sunday, for a Gregorian date.
inline int DayOfWeek(int year, int month, int day) {
  static constexpr int kMonthOffset[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  if (month < 3) --year;
  return (year + year / 4 - year / 100 + year / 400 + kMonthOffset[month - 1] + day) % 7;
}

}  // namespace qel::posix
