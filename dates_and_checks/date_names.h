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
// and one card clock: each file's date is found from its own time, by the
// zone's rules at that moment, and each calendar date is formatted once
// (each month once when the pattern shows no day), as a card's files
// share few dates.
class FileDateNames {
 public:
  void Reset(const WString& pattern, const CardClock& clock);
  // As GetFileDateText with the pattern and clock of the last Reset; the
  // text stays valid until the next Reset.
  const WString& NameOf(const FILETIME& fileTime);

 private:
  WString pattern_;
  CardClock clock_;
  bool patternShowsDay_ = false;
  // Texts by year, month and (where the pattern shows it) day; and the
  // one given last, which the next file of a card shot day by day shares.
  std::unordered_map<std::uint32_t, WString> names_;
  std::uint32_t lastKey_ = 0;
  const WString* lastName_ = nullptr;
};

}  // namespace qel
