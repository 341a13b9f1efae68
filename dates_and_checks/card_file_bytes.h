// A card file's bytes for the capture-date reader, read through the call
// table: each read the reader asks, which keeps its own head of the file
// (capture_window.h). Every read goes through the system's cache, from
// which the copy that follows then takes these first bytes.
#pragma once

#include <cstdint>

#include "dates_and_checks/capture_date.h"
#include "platform/platform_calls.h"

namespace qel {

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
  // read it meanwhile.
  CardFileBytes(const WCHAR* path, std::uint64_t size);
  // The same for `file`, opened already for reading (or
  // INVALID_HANDLE_VALUE), which it closes.
  CardFileBytes(HANDLE file, std::uint64_t size);
  ~CardFileBytes() override;
  CardFileBytes(const CardFileBytes&) = delete;
  CardFileBytes& operator=(const CardFileBytes&) = delete;

  // False where the file could not be opened: it reads nothing.
  bool IsOpen() const { return file_ != INVALID_HANDLE_VALUE; }

  std::uint64_t Size() const override { return size_; }
  std::size_t Read(std::uint64_t offset, std::size_t length, std::uint8_t* buffer) override;

 private:
  HANDLE file_ = INVALID_HANDLE_VALUE;
  std::uint64_t size_ = 0;
};

}  // namespace qel
