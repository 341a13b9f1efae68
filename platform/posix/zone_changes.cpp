/*
 * Turns a zone file into an ordered list of change times and tells which span between two of them
 * holds a moment. Read picks the path, loads the bytes and hands them to Parse, which checks the
 * header, takes the 64-bit data where the file has it and judges the footer's rule. A failure at
 * any step gives an object that knows nothing, for which SpanOf returns none. SpanOf searches by
 * halving, so it relies on the strict order Parse enforces.
 */
#include "platform/posix/zone_changes.h"

#include <sys/auxv.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>

namespace qel::posix {

namespace {

constexpr std::size_t kHeaderBytes = 44;
// Larger than any zone file: a longer one is not taken as one.
constexpr std::size_t kMostFileBytes = 1 << 20;

// The counts of a TZif header, in the order the header holds them.
struct Counts {
  std::uint32_t utIndicators, standardIndicators, leapSeconds, changes, types, designationBytes;
};

std::uint64_t BigEndian(std::string_view bytes, std::size_t at, std::size_t width) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < width; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// The header at `at`, or none where the file holds none there.
std::optional<Counts> HeaderAt(std::string_view file, std::size_t at) {
  // The size is tested first, so that substr never starts past the end and `count` reads only
  // bytes that exist.
  if (file.size() < at + kHeaderBytes || file.substr(at, 4) != "TZif") return std::nullopt;
  const auto count = [&](int i) { return static_cast<std::uint32_t>(BigEndian(file, at + 20 + 4 * i, 4)); };
  return Counts{count(0), count(1), count(2), count(3), count(4), count(5)};
}

// The bytes of a data block whose times are `timeWidth` bytes wide.
std::uint64_t BlockBytes(const Counts& c, std::uint64_t timeWidth) {
  // Each change takes its time and a one-byte type index. With times 8 wide, 2 changes, 3 types
  // and 12 designation bytes: 2 * 9 + 3 * 6 + 12 = 48. The sum is 64-bit, so 32-bit counts cannot
  // overflow it.
  return std::uint64_t{c.changes} * (timeWidth + 1) + std::uint64_t{c.types} * 6 + c.designationBytes +
         std::uint64_t{c.leapSeconds} * (timeWidth + 4) + c.standardIndicators + c.utIndicators;
}

// Whether the POSIX rule `rule` (a zone file's footer) names a standard
// offset alone: "<+09>-9", "JST-9", "UTC0".
bool IsStandardTimeOnly(std::string_view rule) {
  std::size_t at = 0;
  if (rule.empty()) return false;
  if (rule[0] == '<') {
    at = rule.find('>');
    if (at == std::string_view::npos) return false;
    ++at;
  } else {
    while (at < rule.size() && std::isalpha(static_cast<unsigned char>(rule[at]))) ++at;
    if (at < 3) return false;
  }
  if (at < rule.size() && (rule[at] == '+' || rule[at] == '-')) ++at;
  const std::size_t digits = at;
  while (at < rule.size() && (std::isdigit(static_cast<unsigned char>(rule[at])) || rule[at] == ':')) ++at;
  // "CET-1CEST,M3.5.0,M10.5.0/3" stops at the C after the 1, short of the end: it has summer time.
  return at > digits && at == rule.size();
}

std::optional<std::string> Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text;
  // The one byte more tells a file over the limit from one that just fits. A shorter file sets eof
  // and fail but not bad, so only bad counts as an error below.
  text.resize(kMostFileBytes + 1);
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  if (in.bad() || static_cast<std::size_t>(in.gcount()) > kMostFileBytes) return std::nullopt;
  text.resize(static_cast<std::size_t>(in.gcount()));
  return text;
}

// The file the C library reads for `tz`, or none.
std::optional<std::string> ZoneFilePath(const char* tz) {
  if (tz == nullptr) return std::string("/etc/localtime");
  std::string name = *tz == '\0' ? "Universal" : tz;
  if (name[0] == ':') name.erase(0, 1);
  if (name.empty()) return std::nullopt;
  if (name[0] == '/') return name;
  const char* folder = std::getenv("TZDIR");
  if (folder == nullptr || *folder == '\0') folder = "/usr/share/zoneinfo";
  return std::string(folder) + "/" + name;
}

}  // namespace

ZoneChanges ZoneChanges::Read(const char* tz) {
  if (getauxval(AT_SECURE) != 0) return ZoneChanges();
  const std::optional<std::string> path = ZoneFilePath(tz);
  if (!path) return ZoneChanges();
  const std::optional<std::string> file = Contents(*path);
  return file ? Parse(*file) : ZoneChanges();
}

ZoneChanges ZoneChanges::Parse(std::string_view file) {
  ZoneChanges zone;
  std::optional<Counts> counts = HeaderAt(file, 0);
  if (!counts || counts->types == 0) return zone;
  std::size_t at = kHeaderBytes;
  std::uint64_t timeWidth = 4;
  const char version = file[4];
  if (version != '\0') {
    // Version 2 on: the same data again, with times 8 bytes wide, and the
    // rule for times after the last change.
    const std::uint64_t second = kHeaderBytes + BlockBytes(*counts, 4);
    if (second > file.size()) return zone;
    counts = HeaderAt(file, second);
    if (!counts || counts->types == 0) return zone;
    at = second + kHeaderBytes;
    timeWidth = 8;
  }
  const std::uint64_t end = at + BlockBytes(*counts, timeWidth);
  // Tested before the loop, so that no count a header claims makes BigEndian read past the file.
  if (counts->leapSeconds != 0 || end > file.size()) return zone;
  for (std::uint32_t i = 0; i < counts->changes; ++i) {
    const std::uint64_t raw = BigEndian(file, at + i * timeWidth, timeWidth);
    // Times are signed: the four bytes FF FF FF FF are -1, not 4294967295.
    const std::int64_t change = timeWidth == 4 ? std::int64_t{static_cast<std::int32_t>(raw)}
                                               : static_cast<std::int64_t>(raw);
    // Equal times are refused too: they would make an empty span.
    if (!zone.changes_.empty() && change <= zone.changes_.back()) return ZoneChanges();
    zone.changes_.push_back(change);
  }
  zone.steadyAfterLast_ = true;
  if (version != '\0') {
    const std::string_view rest = file.substr(end);
    const std::size_t close = rest.find('\n', 1);
    if (rest.empty() || rest[0] != '\n' || close == std::string_view::npos) return ZoneChanges();
    const std::string_view rule = rest.substr(1, close - 1);
    zone.steadyAfterLast_ = rule.empty() || IsStandardTimeOnly(rule);
  }
  // Set last, so that each earlier return of `zone` still knows nothing.
  zone.known_ = true;
  return zone;
}

std::optional<ZoneChanges::Span> ZoneChanges::SpanOf(std::int64_t moment) const {
  if (!known_) return std::nullopt;
  // The first change after `moment`; a moment equal to a change belongs to the span it opens. With
  // changes 100 and 200, 50 is in span 0, 100 in span 1 (100 to 200), and 200 in span 2, given
  // only where the last offset stays.
  const auto next = std::upper_bound(changes_.begin(), changes_.end(), moment);
  if (next == changes_.end() && !steadyAfterLast_) return std::nullopt;
  return Span{static_cast<std::size_t>(next - changes_.begin()),
              next == changes_.begin() ? std::numeric_limits<std::int64_t>::min() : *std::prev(next),
              next == changes_.end() ? std::numeric_limits<std::int64_t>::max() : *next};
}

}  // namespace qel::posix
