// A file's bytes in memory for the capture-date reader, keeping each read
// it asks for, and the bound those reads must keep.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "dates_and_checks/capture_window.h"

namespace qel::test {

class RecordedCaptureBytes : public CaptureBytes {
 public:
  struct Read {
    std::uint64_t offset;
    std::size_t length;
  };

  explicit RecordedCaptureBytes(std::string content, bool failing = false)
      : content_(std::move(content)), failing_(failing) {}

  std::uint64_t Size() const override { return content_.size(); }

  std::size_t Read(std::uint64_t offset, std::size_t length, std::uint8_t* buffer) override {
    reads_.push_back({offset, length});
    if (failing_ || offset >= content_.size()) return 0;
    const std::size_t count = std::min(length, content_.size() - static_cast<std::size_t>(offset));
    std::memcpy(buffer, content_.data() + offset, count);
    return count;
  }

  const std::vector<struct Read>& Reads() const { return reads_; }

  std::uint64_t BytesAsked() const {
    std::uint64_t total = 0;
    for (const struct Read& read : reads_) total += read.length;
    return total;
  }

  // The head in two reads at most, one far window and a few peeks: no
  // read past the file's end, none larger than a window.
  bool ReadsKeptTheirBound() const {
    int large = 0;
    for (const struct Read& read : reads_) {
      if (read.length > kCaptureHeadBytes || read.offset > Size() ||
          read.length > Size() - read.offset) {
        return false;
      }
      if (read.length > kCapturePeekBytes) large += 1;
    }
    return large <= 3 && reads_.size() <= 3 + kCaptureMaxPeeks &&
           BytesAsked() <= 2 * kCaptureHeadBytes + kCaptureMaxPeeks * kCapturePeekBytes;
  }

 private:
  std::string content_;
  bool failing_;
  std::vector<struct Read> reads_;
};

}  // namespace qel::test
