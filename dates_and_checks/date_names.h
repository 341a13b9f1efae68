// Names of date folders: digits only, in the date order of the user's
// locale; or ISO dates that sort, alone or below a folder per year.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "dates_and_checks/card_clock.h"
#include "platform/wide_text.h"

namespace qel {

// The picture that names date folders: "MMddyyyy", "ddMMyyyy" or
// "yyyyMMdd" by the first of y, M and d in the locale's default short-date
// format, without its "d"s when `byDay` is false. False, with `pattern`
// empty, when the format cannot be read or holds none of them.
bool GetDatePattern(WString& pattern, bool byDay);

// The picture that names date folders as `folderNames` (QEL_FOLDER_NAMES_*)
// asks: the locale's, as GetDatePattern gives it (and fails); or the ISO
// date "yyyy-MM-dd" ("yyyy-MM" when `byDay` is false), for year names below
// a folder of its year: "yyyy\yyyy-MM-dd". The ISO pictures are written
// here, in the Gregorian calendar with ASCII digits whatever the locale, so
// they need no locale.
bool GetFolderNamePattern(std::uint32_t folderNames, bool byDay, WString& pattern);

// Today's local date formatted with `pattern`; empty on failure. A picture
// with a "-" is one of GetFolderNamePattern's ISO pictures, written here;
// any other goes to the locale's date formatter, here and below.
WString GetTodayText(const WString& pattern);

// The date of a card file's time `fileTime`, as the find functions give
// it, formatted with `pattern`; empty on failure. From a card whose
// `clock` keeps wall-clock times, the camera's own date: the driver's
// offset added back, no zone rules on top. Otherwise the local date of the
// UTC moment, by the zone's rules at that moment itself (a summer time
// stays summer time when converted in winter).
WString GetFileDateText(const FILETIME& fileTime, const WString& pattern, const CardClock& clock);

// GetFileDateText for the many files of one collection, with one pattern
// and one card clock: each calendar date is formatted once (each month
// once when the pattern shows no day), as a card's files share few dates.
// Where the zone's rules decide the date, a local day is confirmed as
// having held one offset from its midnight to its last millisecond: where
// local time at both runs on with UTC's between them, by the offset of the
// day's first file (converted) or, next to a day already confirmed, by
// that day's offset with no conversion of the file. An end a neighbouring
// day confirmed with the same offset needs no conversion of its own. Every
// further file of a confirmed day's UTC span gets its date with a lookup
// and no conversion; a day in which the offset changes (to or from summer
// time) is converted file by file. The check holds as long as no zone
// changes its offset twice within a day, which none has: the closest two
// changes in the time zone database lie about four days apart. So a card shot
// over many days, met in any order, costs at most three conversions a day,
// and none or one for a day next to one already confirmed.
class FileDateNames {
 public:
  void Reset(const WString& pattern, const CardClock& clock);
  // As GetFileDateText with the pattern and clock of the last Reset; the
  // text stays valid until the next Reset.
  const WString& NameOf(const FILETIME& fileTime);

 private:
  // What is known of one local calendar day.
  struct LocalDay {
    SYSTEMTIME date{};
    // The UTC span [from, from + length) in which one offset held all day;
    // length 0 where the check found none (an offset change in it).
    std::uint64_t from = 0;
    std::uint64_t length = 0;
    const WString* name = nullptr;  // once formatted

    bool Holds(std::uint64_t ticks) const { return ticks - from < length; }
  };

  // NameOf's other ways, kept out of it so that a file of a day found in
  // daySlots_ costs no more than the look there.
  [[gnu::noinline]] const WString& WallClockNameOf(const FILETIME& fileTime);
  [[gnu::noinline]] const WString& ZoneNameOf(std::uint64_t ticks, const FILETIME& fileTime);
  LocalDay* KnownDayOf(std::uint64_t ticks);
  LocalDay* DayNextToKnown(std::uint64_t ticks);
  LocalDay* Remember(std::uint64_t number, LocalDay& day);
  bool SteadyDay(std::uint64_t number, std::uint64_t from) const;
  const WString& NameOfDay(LocalDay& day);
  const WString* NameOfDate(const SYSTEMTIME& date);

  WString pattern_;
  CardClock clock_;
  bool patternShowsDay_ = false;
  // Texts by year, month and (where the pattern shows it) day.
  std::unordered_map<std::uint32_t, WString> names_;
  // Local days met so far, by their number since 1601-01-01; and the
  // offset of the last day met, which guesses the next file's day.
  std::unordered_map<std::uint64_t, LocalDay> days_;
  std::int64_t lastOffset_ = 0;
  // The confirmed days last found, by their number's last bits: a card's
  // days within eleven years find theirs here with no hash lookup.
  static constexpr std::size_t kDaySlots = 4096;
  std::vector<LocalDay*> daySlots_;
};

}  // namespace qel
