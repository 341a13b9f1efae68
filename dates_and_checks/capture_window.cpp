#include "dates_and_checks/capture_window.h"

#include <algorithm>

namespace qel {

CaptureWindow::CaptureWindow(CaptureBytes& bytes)
    : bytes_(bytes), size_(bytes.Size()), headLimit_(std::min<std::uint64_t>(size_, kCaptureHeadBytes)) {}

bool CaptureWindow::ReadHeadTo(std::uint64_t end) {
  if (end > headLimit_) return false;
  if (end <= head_.size()) return true;
  // The first read is short; a second one takes the rest of the head.
  const std::size_t want = static_cast<std::size_t>(
      head_.empty() ? std::max<std::uint64_t>(end, std::min<std::uint64_t>(headLimit_, kCaptureFirstBytes))
                    : headLimit_);
  const std::size_t have = head_.size();
  head_.resize(want);
  const std::size_t got = bytes_.Read(have, want - have, head_.data() + have);
  if (got < want - have) {
    // Short: the head ends where the file's bytes stopped coming.
    head_.resize(have + std::min(got, want - have));
    headLimit_ = head_.size();
  }
  return end <= head_.size();
}

const std::uint8_t* CaptureWindow::Bytes(std::uint64_t offset, std::size_t length) {
  if (offset > size_ || length > size_ - offset) return nullptr;
  const std::uint64_t end = offset + length;
  if (end <= headLimit_) return ReadHeadTo(end) ? head_.data() + offset : nullptr;
  if (farOpened_ && offset >= farOffset_ && end - farOffset_ <= far_.size()) {
    return far_.data() + (offset - farOffset_);
  }
  return nullptr;
}

bool CaptureWindow::OpenFar(std::uint64_t offset) {
  if (farOpened_ || offset >= size_) return false;
  farOpened_ = true;
  farOffset_ = offset;
  far_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(size_ - offset, kCaptureHeadBytes)));
  far_.resize(std::min(far_.size(), bytes_.Read(offset, far_.size(), far_.data())));
  return !far_.empty();
}

std::size_t CaptureWindow::Peek(std::uint64_t offset, std::uint8_t* buffer) {
  if (peeks_ >= kCaptureMaxPeeks || offset >= size_) return 0;
  ++peeks_;
  const std::size_t length =
      static_cast<std::size_t>(std::min<std::uint64_t>(size_ - offset, kCapturePeekBytes));
  return std::min(length, bytes_.Read(offset, length, buffer));
}

}  // namespace qel
