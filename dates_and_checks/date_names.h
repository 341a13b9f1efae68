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
// files share few dates. Where the zone's rules decide the date, an hour
// of UTC time met a second time is converted at its two ends: where
// local time runs on with UTC's between them, the offset held the whole
// hour, which then gives each of its files the date of its start or, past
// a local midnight inside it, of its end, with no conversion of its own.
// An hour met once, or one in which the offset changes (to or from summer
// time), is converted file by file. The check holds as long as no zone
// changes its offset twice within an hour, which none has. A card's files
// come in bursts (a day's shooting, a camera's listing in time order), so
// most files fall in an hour met before, in whatever order the days come.
class FileDateNames {
 public:
  void Reset(const WString& pattern, const CardClock& clock);
  // As GetFileDateText with the pattern and clock of the last Reset; the
  // text stays valid until the next Reset.
  const WString& NameOf(const FILETIME& fileTime);

 private:
  // What is known of one hour of UTC time.
  struct LocalHour {
    enum class Kind { kMetOnce, kSteady, kChanging } kind;
    std::uint64_t dateChangesAt;  // UTC ticks of a local midnight in it, else its end
    SYSTEMTIME before;            // the local date before dateChangesAt
    SYSTEMTIME after;             // and from it on
  };

  static std::uint32_t KeyOf(const SYSTEMTIME& date);
  bool DateOf(const FILETIME& fileTime, SYSTEMTIME& date);
  const LocalHour& HourOf(std::uint64_t ticks);
  static LocalHour ConvertedHour(std::uint64_t hour);

  WString pattern_;
  CardClock clock_;
  // Texts by year, month and day.
  std::unordered_map<std::uint32_t, WString> names_;
  // Hours met so far, by their number since 1601; and the last one, as a
  // card's files often come hour by hour.
  std::unordered_map<std::uint64_t, LocalHour> hours_;
  std::uint64_t lastHour_ = 0;
  LocalHour* lastKnown_ = nullptr;
};

}  // namespace qel
