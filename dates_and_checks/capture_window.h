// The bytes of a card file that the capture-date reader may see: the
// file's head, up to kCaptureHeadBytes from its start, and one window of
// as many bytes elsewhere (a movie header at a movie's end, a HEIF
// photo's EXIF past the head). The head is read as far as it is needed,
// in two reads at most: a first short one, which holds the date of most
// photos, and the rest of the head when a format looks further. Beyond
// that, a few box headers far out may be peeked at, 16 bytes each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "dates_and_checks/capture_date.h"

namespace qel {

// The first read of the head.
constexpr std::size_t kCaptureFirstBytes = 4 * 1024;
// The most box headers peeked at beyond the head, and the size of each.
constexpr int kCaptureMaxPeeks = 8;
constexpr std::size_t kCapturePeekBytes = 16;

class CaptureWindow {
 public:
  explicit CaptureWindow(CaptureBytes& bytes);

  std::uint64_t Size() const { return size_; }

  // The `length` bytes from `offset`, or null where any of them lies
  // outside the head, outside the far window or past the file's end.
  const std::uint8_t* Bytes(std::uint64_t offset, std::size_t length);

  // True when bytes at `offset` belong to the head (read or not yet).
  bool InHead(std::uint64_t offset) const { return offset < headLimit_; }

  // Opens the far window: up to kCaptureHeadBytes from `offset`. Once per
  // file; false when it was opened already or nothing could be read.
  bool OpenFar(std::uint64_t offset);

  // Up to kCapturePeekBytes from `offset` into `buffer` (which holds that
  // many): the count read, 0 when the peeks are used up or the read fails.
  std::size_t Peek(std::uint64_t offset, std::uint8_t* buffer);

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
  int peeks_ = 0;
};

}  // namespace qel
