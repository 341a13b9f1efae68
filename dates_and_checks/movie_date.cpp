#include "dates_and_checks/movie_date.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "dates_and_checks/capture_calendar.h"
#include "dates_and_checks/iso_boxes.h"

namespace qel {

namespace {

constexpr char kCreationDateKey[] = "com.apple.quicktime.creationdate";
constexpr std::uint32_t kUtf8Text = 1;

// The header of the box at `at` in `parent`: from what the window holds,
// else peeked at.
bool HeaderAt(const ByteRange& parent, std::uint64_t at, BoxHeader& header) {
  return ReadBoxHeader(parent, at, header) ||
         (parent.Holds(at, 8) && parent.Window().Peek(parent.Begin() + at, kLongBoxHeaderBytes) &&
          ReadBoxHeader(parent, at, header));
}

// The body of the movie box, wherever it lies among the top-level boxes.
bool FindMovieBox(const ByteRange& file, ByteRange& movie) {
  BoxHeader header;
  // Steps in the head move on by 8 bytes at least; steps past it use up peeks.
  for (std::uint64_t at = 0; HeaderAt(file, at, header); at += header.size) {
    if (header.type == FourCc("moov")) {
      return file.Sub(at + header.headerSize, header.size - header.headerSize, movie);
    }
  }
  return false;
}

// The bodies of the movie box's children that hold its dates; empty
// where the movie has none.
struct MovieParts {
  explicit MovieParts(const ByteRange& movie)
      : header(movie.Window(), 0, 0), meta(header), userData(header) {}
  ByteRange header, meta, userData;
};

MovieParts FindParts(const ByteRange& movie) {
  MovieParts parts(movie);
  BoxHeader header;
  for (std::uint64_t at = 0; HeaderAt(movie, at, header); at += header.size) {
    ByteRange* part = header.type == FourCc("mvhd")   ? &parts.header
                      : header.type == FourCc("meta") ? &parts.meta
                      : header.type == FourCc("udta") ? &parts.userData
                                                      : nullptr;
    if (part != nullptr && part->Length() == 0) {
      movie.Sub(at + header.headerSize, header.size - header.headerSize, *part);
    }
  }
  return parts;
}

// True when the window holds `body`, or as much of it as a window can.
bool InWindow(const ByteRange& body) {
  const std::uint64_t length = std::min<std::uint64_t>(body.Length(), kCaptureHeadBytes);
  return body.Length() == 0 || body.Bytes(0, static_cast<std::size_t>(length)) != nullptr;
}

// Opens the far window on the parts that the head does not hold: the
// metadata and the movie header together where one window holds both,
// else the metadata with the movie header peeked at apart.
void ReachParts(const MovieParts& parts, CaptureWindow& window) {
  const ByteRange& metadata = parts.meta.Length() != 0 ? parts.meta : parts.userData;
  const ByteRange& header = parts.header;
  if (!InWindow(metadata)) {
    const bool together =
        !InWindow(header) && header.Begin() < metadata.Begin() &&
        metadata.Begin() - header.Begin() <= kCaptureHeadBytes &&
        metadata.Length() <= kCaptureHeadBytes - (metadata.Begin() - header.Begin());
    window.OpenFar(together ? header.Begin() : metadata.Begin());
  } else if (!InWindow(header)) {
    window.OpenFar(header.Begin());
  }
  if (!InWindow(header)) window.Peek(header.Begin(), kCapturePeekBytes);
}

struct MovieHeader {
  std::uint64_t creation = 0;
  std::uint32_t durationSeconds = 0;
};

bool ReadMovieHeader(const ByteRange& box, MovieHeader& header) {
  ByteRange body(box);
  std::uint8_t version = 0;
  if (!FullBoxBody(box, version, body)) return false;
  std::uint32_t timescale = 0;
  std::uint64_t duration = 0;
  const std::size_t field = version == 1 ? 8 : 4;
  // creation, modification, timescale, duration
  if (!body.Uint(0, field, header.creation) || !body.U32(2 * field, timescale) ||
      !body.Uint(2 * field + 4, field, duration)) {
    return false;
  }
  const std::uint64_t unknown =
      field == 8 ? std::numeric_limits<std::uint64_t>::max() : 0xFFFFFFFFu;
  if (timescale != 0 && duration != unknown) {
    header.durationSeconds = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(duration / timescale, std::numeric_limits<std::uint32_t>::max()));
  }
  return true;
}

// The boxes of a metadata box's body: QuickTime's holds them at once,
// starting with its handler; ISO's, a full box, after a version and flags.
bool MetadataBoxes(const ByteRange& body, ByteRange& boxes) {
  std::uint8_t version = 0;
  if (body.Matches(4, "hdlr")) {
    boxes = body;
    return true;
  }
  return FullBoxBody(body, version, boxes);
}

// The 1-based index of the creation date among the metadata's keys.
bool FindCreationKey(const ByteRange& meta, std::uint32_t& index) {
  ByteRange box(meta), keys(meta);
  std::uint8_t version = 0;
  std::uint32_t count = 0;
  if (!FindBox(meta, FourCc("keys"), box) || !FullBoxBody(box, version, keys) ||
      !keys.U32(0, count)) {
    return false;
  }
  constexpr std::size_t kKeyLength = sizeof kCreationDateKey - 1;
  std::uint64_t at = 4;
  // Each key takes 8 bytes at least, and reads stop at the box's end.
  for (std::uint32_t i = 1; i <= count; ++i) {
    std::uint32_t size = 0;
    if (!keys.U32(at, size) || size < 8 || !keys.Holds(at, size)) return false;
    const std::uint8_t* name = keys.Bytes(at + 8, kKeyLength);
    if (size - 8 == kKeyLength && keys.Matches(at + 4, "mdta") && name != nullptr &&
        std::memcmp(name, kCreationDateKey, kKeyLength) == 0) {
      index = i;
      return true;
    }
    at += size;
  }
  return false;
}

// The item list's UTF-8 value of key `index`, read as an ISO 8601 date.
bool ReadKeyedDate(const ByteRange& meta, std::uint32_t index, CaptureDate& date) {
  ByteRange list(meta), item(meta), data(meta);
  std::uint32_t type = 0;
  if (!FindBox(meta, FourCc("ilst"), list) || !FindBox(list, index, item) ||
      !FindBox(item, FourCc("data"), data) || !data.U32(0, type) || type != kUtf8Text ||
      data.Length() < 8) {
    return false;
  }
  const std::size_t length =
      static_cast<std::size_t>(std::min<std::uint64_t>(data.Length() - 8, 64));
  return ParseIsoDateText(data.Bytes(8, length), length, date);
}

// The keyed date of a metadata box's body.
bool ReadKeyedDateIn(const ByteRange& body, CaptureDate& date) {
  ByteRange meta(body);
  std::uint32_t index = 0;
  return MetadataBoxes(body, meta) && FindCreationKey(meta, index) &&
         ReadKeyedDate(meta, index, date);
}

// Apple's cameras keep their metadata in the movie box, other writers in
// its user data box.
bool ReadZonedDate(const MovieParts& parts, CaptureDate& date) {
  ByteRange meta(parts.userData);
  return (parts.meta.Length() != 0 && ReadKeyedDateIn(parts.meta, date)) ||
         (parts.userData.Length() != 0 && FindBox(parts.userData, FourCc("meta"), meta) &&
          ReadKeyedDateIn(meta, date));
}

}  // namespace

bool ReadMovieCaptureDate(const ByteRange& file, CaptureDate& date) {
  ByteRange movie(file);
  if (!FindMovieBox(file, movie)) return false;
  CaptureWindow& window = file.Window();
  // A movie box past the head that one window holds is read whole at once.
  if (!window.InHead(movie.Begin()) && movie.Length() <= kCaptureHeadBytes) {
    window.OpenFar(movie.Begin());
  }
  const MovieParts parts = FindParts(movie);
  ReachParts(parts, window);
  MovieHeader header;
  const bool hasHeader = parts.header.Length() != 0 && ReadMovieHeader(parts.header, header);
  CaptureDate found;
  if (ReadZonedDate(parts, found)) {
    found.utc = false;
  } else if (hasHeader && DateFromSeconds1904(header.creation, found)) {
    found.utc = true;
  } else {
    return false;
  }
  found.durationSeconds = header.durationSeconds;
  date = found;
  return true;
}

}  // namespace qel
