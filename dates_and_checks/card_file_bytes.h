// A card file's bytes for the capture-date reader, read through the call
// table. The head is read once, small first and more only where the
// reader asks for more, and kept for the reader's further asks; a read
// past the head (a movie header at a movie's end) goes to the file. Every
// read goes through the system's cache, from which the copy that follows
// then takes these first bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "dates_and_checks/capture_date.h"
#include "platform/platform_calls.h"

namespace qel {

// The head's first read: a JPEG's EXIF date lies within it, and a file
// opened and read so costs next to nothing more than the open.
constexpr std::size_t kFirstHeadRead = 4 * 1024;

// True while the table's file reads are the platform's own: only then may
// the Linux listing open a card file itself, next to its stat of it; a
// table whose calls were replaced (a test's) is called as it stands.
inline bool FileReadsAreTheSystems() {
  const platform::Calls& system = platform::systemCalls();
  return platform::api.CreateFileW == system.CreateFileW &&
         platform::api.ReadFile == system.ReadFile &&
         platform::api.CloseHandle == system.CloseHandle;
}

class CardFileBytes final : public CaptureBytes {
 public:
  // Opens `path`, a file of `size` bytes, for reading; other programs may
  // read it meanwhile. `head` is room that one file after another reuses.
  CardFileBytes(const WCHAR* path, std::uint64_t size, std::vector<std::uint8_t>& head);
  // The same for `file`, opened already for reading (or
  // INVALID_HANDLE_VALUE), which it closes.
  CardFileBytes(HANDLE file, std::uint64_t size, std::vector<std::uint8_t>& head);
  ~CardFileBytes() override;
  CardFileBytes(const CardFileBytes&) = delete;
  CardFileBytes& operator=(const CardFileBytes&) = delete;

  // False where the file could not be opened: it reads nothing.
  bool IsOpen() const { return file_ != INVALID_HANDLE_VALUE; }

  std::uint64_t Size() const override { return size_; }
  std::size_t Read(std::uint64_t offset, std::size_t length, std::uint8_t* buffer) override;

 private:
  // Reads the head on to at least `end` (at most kCaptureHeadBytes, and
  // not past the file): what it holds after.
  std::size_t ReadHeadTo(std::size_t end);
  // A read of the file itself: the count read, 0 on a failure.
  std::size_t ReadAt(std::uint64_t offset, std::size_t length, std::uint8_t* buffer) const;

  HANDLE file_ = INVALID_HANDLE_VALUE;
  std::uint64_t size_ = 0;
  std::vector<std::uint8_t>& head_;
  std::size_t headRead_ = 0;   // bytes of the head read so far
  bool headFailed_ = false;    // a read of the head failed: no more of it
};

}  // namespace qel
