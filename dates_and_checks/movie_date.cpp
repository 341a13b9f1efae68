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

// The header of the top-level box at `at`: from the head or the far
// window, else peeked at.
bool TopLevelHeader(const ByteRange& file, std::uint64_t at, BoxHeader& header) {
  if (ReadBoxHeader(file, at, header)) return true;
  std::uint8_t bytes[kCapturePeekBytes];
  const std::size_t count = file.Window().Peek(at, bytes);
  return count != 0 && ParseBoxHeader(bytes, count, file.Length() - at, header);
}

// The body of the movie box, wherever it lies among the top-level boxes.
bool FindMovieBox(const ByteRange& file, ByteRange& movie) {
  BoxHeader header;
  // Steps in the head move on by 8 bytes at least; steps past it use up peeks.
  for (std::uint64_t at = 0; file.Holds(at, 8) && TopLevelHeader(file, at, header);
       at += header.size) {
    if (header.type != FourCc("moov")) continue;
    const std::uint64_t body = at + header.headerSize;
    if (!file.Window().InHead(body) && !file.Window().OpenFar(body)) return false;
    return file.Sub(body, header.size - header.headerSize, movie);
  }
  return false;
}

struct MovieHeader {
  std::uint64_t creation = 0;
  std::uint32_t durationSeconds = 0;
};

bool ReadMovieHeader(const ByteRange& movie, MovieHeader& header) {
  ByteRange box(movie), body(movie);
  std::uint8_t version = 0;
  if (!FindBox(movie, FourCc("mvhd"), box) || !FullBoxBody(box, version, body)) return false;
  std::uint32_t timescale = 0;
  std::uint64_t duration = 0;
  const std::size_t field = version == 1 ? 8 : 4;
  // creation, modification, timescale, duration
  if (!body.Uint(0, field, header.creation) || !body.U32(2 * field, timescale) ||
      !body.Uint(2 * field + 4, field, duration)) {
    return false;
  }
  const std::uint64_t unknown = field == 8 ? std::numeric_limits<std::uint64_t>::max() : 0xFFFFFFFFu;
  if (timescale != 0 && duration != unknown) {
    header.durationSeconds = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(duration / timescale, std::numeric_limits<std::uint32_t>::max()));
  }
  return true;
}

// The metadata box: QuickTime's holds its boxes at once, ISO's (a full
// box) after a version and flags; QuickTime's starts with its handler.
bool FindMetadata(const ByteRange& parent, ByteRange& meta) {
  ByteRange box(parent);
  std::uint8_t version = 0;
  if (!FindBox(parent, FourCc("meta"), box)) return false;
  if (box.Matches(4, "hdlr")) {
    meta = box;
    return true;
  }
  return FullBoxBody(box, version, meta);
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
  const std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(data.Length() - 8, 64));
  return ParseIsoDateText(data.Bytes(8, length), length, date);
}

// The keyed date of the metadata box in `parent`.
bool ReadKeyedDateIn(const ByteRange& parent, CaptureDate& date) {
  ByteRange meta(parent);
  std::uint32_t index = 0;
  return FindMetadata(parent, meta) && FindCreationKey(meta, index) &&
         ReadKeyedDate(meta, index, date);
}

// Apple's cameras keep their metadata in the movie box, other writers in
// its user data box.
bool ReadZonedDate(const ByteRange& movie, CaptureDate& date) {
  ByteRange userData(movie);
  return ReadKeyedDateIn(movie, date) ||
         (FindBox(movie, FourCc("udta"), userData) && ReadKeyedDateIn(userData, date));
}

}  // namespace

bool ReadMovieCaptureDate(const ByteRange& file, CaptureDate& date) {
  ByteRange movie(file);
  if (!FindMovieBox(file, movie)) return false;
  MovieHeader header;
  const bool hasHeader = ReadMovieHeader(movie, header);
  CaptureDate found;
  if (ReadZonedDate(movie, found)) {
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
