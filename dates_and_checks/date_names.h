// Digits-only names of date folders, in the date order of the user's locale.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "dates_and_checks/card_clock.h"
#include "platform/wide_text.h"

namespace qel {

// The picture that names date folders: "MMddyyyy", "ddMMyyyy" or
// "yyyyMMdd" by the first of y, M and d in the locale's default short-date
// format, without its "d"s when `byDay` is false. False, with `pattern`
// empty, when the format cannot be read or holds none of them.
bool GetDatePattern(WString& pattern, bool byDay);

// Today's local date formatted with `pattern`; empty on failure.
WString GetTodayText(const WString& pattern);

// The date of a card file's time `fileTime`, as the find functions give
// it, formatted with `pattern`; empty on failure. From a card whose
// `clock` keeps wall-clock times, the camera's own date: the driver's
// offset added back, no zone rules on top. Otherwise the local date of the
// UTC moment, by the zone's rules at that moment itself (a summer time
// stays summer time when converted in winter).
WString GetFileDateText(const FILETIME& fileTime, const WString& pattern, const CardClock& clock);

// GetFileDateText for the many files of one collection, with one pattern
// and one card clock: each calendar date is formatted once, as a card's
// files share few dates. Where the zone's rules decide the date, a local
// day of many files is also converted only a few times: once a few of its
// files were converted one by one, its span of UTC times is found and
// checked hour by hour to keep one offset from UTC, so that the day's other
// files need no conversion; a day of a few files (a card of many days) is
// not worth the check's 25 conversions. A day whose offset
// changes (a change to or from summer time) is converted file by file.
// The hourly check holds as long as no zone changes its offset twice within
// an hour, which none has. Days are found by the UTC day their span starts
// on, which is the file's own UTC day or the one before, so that a card of
// many days in no order finds each of them at once.
class FileDateNames {
 public:
  void Reset(const WString& pattern, const CardClock& clock);
  // As GetFileDateText with the pattern and clock of the last Reset; the
  // text stays valid until the next Reset.
  const WString& NameOf(const FILETIME& fileTime);

 private:
  // A local day as the UTC times [from, to) that fall on it.
  struct LocalDay {
    std::uint64_t from;
    std::uint64_t to;
    SYSTEMTIME date;
  };

  static std::uint32_t KeyOf(const SYSTEMTIME& date);
  bool DateOf(const FILETIME& fileTime, SYSTEMTIME& date);
  const LocalDay* KnownDay(std::uint64_t ticks);
  void RememberDay(std::uint64_t ticks, const SYSTEMTIME& local);

  WString pattern_;
  CardClock clock_;
  // Texts by year, month and day.
  std::unordered_map<std::uint32_t, WString> names_;
  // Files converted one by one, by year, month and day.
  std::unordered_map<std::uint32_t, std::uint32_t> convertedFiles_;
  // The local days of whole hours found so far, by the UTC day their
  // span starts on; and the one found last, as a card's files often come
  // day by day.
  std::unordered_map<std::uint64_t, LocalDay> days_;
  LocalDay lastDay_{};
};

}  // namespace qel
