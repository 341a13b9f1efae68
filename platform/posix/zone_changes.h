// The moments at which the local zone may change its offset, read from
// the zone file (TZif) that the C library's tzset reads, so that a
// conversion between two such moments can take the offset another
// conversion between them found.
//
// The file is found as the C library finds it: TZ unset names
// /etc/localtime, an empty TZ "Universal", and any other TZ (after a
// leading ':') a file, relative to TZDIR or /usr/share/zoneinfo. Nothing
// is known where TZ names no zone file that can be read (a rule such as
// "CET-1CEST,M3.5.0,M10.5.0/3", which the C library reads instead), for a
// file that counts leap seconds, or in a set-user-ID process (which the
// C library keeps from TZDIR); nor past the file's last change where its
// rule for later times has summer time. Such times are each the C
// library's to convert.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qel::posix {

class ZoneChanges {
 public:
  // Those of the zone that TZ's text `tz` (null for TZ unset) names.
  static ZoneChanges Read(const char* tz);
  // Those of a zone file's contents.
  static ZoneChanges Parse(std::string_view file);

  // The spans between changes, each numbered from 0 in time order: as many
  // as there are changes and one, or none where nothing is known.
  std::size_t SpanCount() const { return known_ ? changes_.size() + 1 : 0; }
  // The span [from, to) of seconds since 1970 that holds `moment` and no
  // change; none where none is known. Ends the zone sets no limit to are
  // the smallest and largest std::int64_t.
  struct Span {
    std::size_t number;
    std::int64_t from;
    std::int64_t to;
  };
  std::optional<Span> SpanOf(std::int64_t moment) const;

 private:
  bool known_ = false;
  std::vector<std::int64_t> changes_;  // in time order
  bool steadyAfterLast_ = false;       // one offset from the last change on
};

}  // namespace qel::posix
