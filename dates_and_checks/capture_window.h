// The bytes of a card file that the capture-date reader may see: the
// file's head, up to kCaptureHeadBytes from its start, and one window of
// as many bytes elsewhere (a movie box at a movie's end, a HEIF photo's
// EXIF past the head). The head is read as far as it is needed, in two
// reads at most: a first short one, which holds the date of most photos,
// and the rest of the head when a format looks further. Beyond those, a
// few runs of at most kCapturePeekBytes may be peeked at (the headers of
// boxes far out, a movie header apart from its metadata).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "dates_and_checks/capture_date.h"

namespace qel {

// The first read of the head.
constexpr std::size_t kCaptureFirstBytes = 4 * 1024;
// The most runs peeked at, and the most bytes of each.
constexpr int kCaptureMaxPeeks = 16;
constexpr std::size_t kCapturePeekBytes = 48;

class CaptureWindow {
 public:
  explicit CaptureWindow(CaptureBytes& bytes);

  std::uint64_t Size() const { return size_; }

  // The `length` bytes from `offset`, or null where any of them lies
  // outside the head, the far window and the last run peeked at, or past
  // the file's end.
  const std::uint8_t* Bytes(std::uint64_t offset, std::size_t length);

  // True when bytes at `offset` belong to the head (read or not yet).
  bool InHead(std::uint64_t offset) const { return offset < headLimit_; }

  // Opens the far window: up to kCaptureHeadBytes from `offset`. Once per
  // file; false when it was opened already or nothing could be read.
  bool OpenFar(std::uint64_t offset);

  // Peeks at up to `length` (at most kCapturePeekBytes) bytes from
  // `offset`, which Bytes then serves until the next peek. False when the
  // peeks are used up or nothing could be read.
  bool Peek(std::uint64_t offset, std::size_t length);

 private:
  bool ReadHeadTo(std::uint64_t end);

  CaptureBytes& bytes_;
  std::uint64_t size_;
  // The head may reach this far: kCaptureHeadBytes or the file's size;
  // cut to what was read when a read comes back short.
  std::uint64_t headLimit_;
  std::vector<std::uint8_t> head_;
  std::vector<std::uint8_t> far_;
  std::uint64_t farOffset_ = 0;
  bool farOpened_ = false;
  std::vector<std::uint8_t> peeked_;
  std::uint64_t peekOffset_ = 0;
  int peeks_ = 0;
};

}  // namespace qel
