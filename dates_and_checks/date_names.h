// Digits-only names of date folders, in the date order of the user's locale.
#pragma once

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

}  // namespace qel
