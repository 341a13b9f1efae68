/*
 * Opens a card file through the call table, or adopts an open handle, and closes it on
 * destruction; reads are cut at the size given.
 */
#include "dates_and_checks/card_file_bytes.h"

#include <algorithm>

namespace qel {

CardFileBytes::CardFileBytes(const WCHAR* path, std::uint64_t size)
    : CardFileBytes(platform::api.CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr,
                                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr),
                    size) {}

CardFileBytes::CardFileBytes(HANDLE file, std::uint64_t size) : file_(file), size_(size) {}

CardFileBytes::~CardFileBytes() {
  if (IsOpen()) platform::api.CloseHandle(file_);
}

std::size_t CardFileBytes::Read(std::uint64_t offset, std::size_t length, std::uint8_t* buffer) {
  if (!IsOpen() || offset >= size_ || length == 0) return 0;
  // The offset travels with the read, so no seek is needed. Its halves go separately: 0x100000010
  // becomes Offset 0x10 and OffsetHigh 1.
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD read = 0;
  const DWORD asked = static_cast<DWORD>(std::min<std::uint64_t>(length, size_ - offset));
  if (!platform::api.ReadFile(file_, buffer, asked, &read, &at)) return 0;
  return read;
}

}  // namespace qel
