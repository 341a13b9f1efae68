// Digits-only names of date folders, in the date order of the user's locale.
#pragma once

#include "platform/wide_text.h"

namespace qel {

// The picture that names date folders: "MMddyyyy", "ddMMyyyy" or
// "yyyyMMdd" by the first of y, M and d in the locale's default short-date
// format, without its "d"s when `byDay` is false. False, with `pattern`
// empty, when the format cannot be read or holds none of them.
bool GetDatePattern(WString& pattern, bool byDay);

// Today's local date formatted with `pattern`; empty on failure.
WString GetTodayText(const WString& pattern);

// The local date of the UTC moment `fileTime`, formatted with `pattern`;
// empty on failure. The moment's own time-zone rules apply (a summer time
// stays summer time when converted in winter).
WString GetFileDateText(const FILETIME& fileTime, const WString& pattern);

}  // namespace qel
