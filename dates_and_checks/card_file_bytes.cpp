#include "dates_and_checks/card_file_bytes.h"

#include <algorithm>
#include <cstring>


namespace qel {

CardFileBytes::CardFileBytes(const WCHAR* path, std::uint64_t size, std::vector<std::uint8_t>& head)
    : CardFileBytes(platform::api.CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr,
                                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr),
                    size, head) {}

CardFileBytes::CardFileBytes(HANDLE file, std::uint64_t size, std::vector<std::uint8_t>& head)
    : file_(file), size_(size), head_(head) {}

CardFileBytes::~CardFileBytes() {
  if (IsOpen()) platform::api.CloseHandle(file_);
}

std::size_t CardFileBytes::ReadAt(std::uint64_t offset, std::size_t length,
                                  std::uint8_t* buffer) const {
  if (!IsOpen() || offset >= size_ || length == 0) return 0;
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD read = 0;
  const DWORD asked = static_cast<DWORD>(std::min<std::uint64_t>(length, size_ - offset));
  if (!platform::api.ReadFile(file_, buffer, asked, &read, &at)) return 0;
  return read;
}

std::size_t CardFileBytes::ReadHeadTo(std::size_t end) {
  const std::size_t limit =
      static_cast<std::size_t>(std::min<std::uint64_t>(kCaptureHeadBytes, size_));
  if (headFailed_ || headRead_ >= std::min(end, limit)) return headRead_;
  // Each read of the head at least doubles it, so that a reader that asks
  // for a little more again and again costs few reads.
  const std::size_t target =
      std::min(limit, std::max({end, kFirstHeadRead, 2 * headRead_}));
  if (head_.size() < target) head_.resize(target);
  const std::size_t read = ReadAt(headRead_, target - headRead_, head_.data() + headRead_);
  headRead_ += read;
  // A file that ends early, or fails, gives no more.
  if (headRead_ < target) headFailed_ = true;
  return headRead_;
}

std::size_t CardFileBytes::Read(std::uint64_t offset, std::size_t length, std::uint8_t* buffer) {
  if (offset >= size_ || length == 0) return 0;
  if (offset >= kCaptureHeadBytes) return ReadAt(offset, length, buffer);
  const std::size_t start = static_cast<std::size_t>(offset);
  const std::size_t end = static_cast<std::size_t>(
      std::min<std::uint64_t>({offset + length, kCaptureHeadBytes, size_}));
  const std::size_t held = std::min(ReadHeadTo(end), end);
  if (held <= start) return 0;
  const std::size_t fromHead = held - start;
  std::memcpy(buffer, head_.data() + start, fromHead);
  // The rest of a read that runs past the head, where it all was read.
  if (held < end || end == offset + length) return fromHead;
  return fromHead + ReadAt(end, static_cast<std::size_t>(offset + length - end), buffer + fromHead);
}

}  // namespace qel
