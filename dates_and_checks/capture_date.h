// The date a photo or video was taken, as its own bytes tell it: EXIF
// DateTimeOriginal of JPEG, TIFF-based RAW, CR3, HEIF and RAF; the movie
// header of MP4 and MOV. The bytes come from a card and are trusted in
// nothing: every read is bounded, and no input makes the reader loop or
// read past what it was given.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qel {

// A file's bytes as the reader asks for them.
class CaptureBytes {
 public:
  virtual ~CaptureBytes() = default;
  // The file's size in bytes.
  virtual std::uint64_t Size() const = 0;
  // Up to `length` bytes from `offset` into `buffer`: the count read,
  // fewer at the file's end, 0 on a failure.
  virtual std::size_t Read(std::uint64_t offset, std::size_t length, std::uint8_t* buffer) = 0;
};

// The most the reader asks of a file from its start, and of one read
// elsewhere (a movie header at a movie's end).
constexpr std::size_t kCaptureHeadBytes = 64 * 1024;

struct CaptureDate {
  std::uint16_t year = 0;
  std::uint8_t month = 0;   // 1-12
  std::uint8_t day = 0;     // 1-31, within the month
  std::uint8_t hour = 0;    // 0-23
  std::uint8_t minute = 0;  // 0-59
  std::uint8_t second = 0;  // 0-59
  // True for a movie header's time, which its format defines as UTC;
  // false for a clock as the camera wrote it (EXIF, or a movie's tag that
  // carries its zone), which is filed as written.
  bool utc = false;
  // A movie's length in whole seconds, 0 where unknown or for a photo.
  std::uint32_t durationSeconds = 0;
};

// Reads the date `bytes` were taken, by their content alone (never the
// name). False where they hold none, or one that is no calendar date.
bool ReadCaptureDate(CaptureBytes& bytes, CaptureDate& date);

}  // namespace qel
