#include "dates_and_checks/capture_window.h"

#include <algorithm>

namespace qel {

CaptureWindow::CaptureWindow(CaptureBytes& bytes)
    : bytes_(bytes),
      size_(bytes.Size()),
      headLimit_(std::min<std::uint64_t>(size_, kCaptureHeadBytes)) {}

bool CaptureWindow::ReadHeadTo(std::uint64_t end) {
  if (end > headLimit_) return false;
  if (end <= head_.size()) return true;
  // The first read is short; a second one takes the rest of the head.
  const std::size_t want = static_cast<std::size_t>(
      head_.empty()
          ? std::max<std::uint64_t>(end, std::min<std::uint64_t>(headLimit_, kCaptureFirstBytes))
          : headLimit_);
  const std::size_t have = head_.size();
  head_.resize(want);
  const std::size_t got = bytes_.Read(have, want - have, head_.data() + have);
  if (got < want - have) {
    // Short: the head ends where the file's bytes stopped coming.
    head_.resize(have + got);
    headLimit_ = head_.size();
  }
  return end <= head_.size();
}

namespace {

// The run of `length` bytes at `offset` within the `run` read from `runOffset`.
const std::uint8_t* Within(const std::vector<std::uint8_t>& run, std::uint64_t runOffset,
                           std::uint64_t offset, std::size_t length) {
  if (offset < runOffset || offset - runOffset > run.size() ||
      length > run.size() - (offset - runOffset)) {
    return nullptr;
  }
  return run.data() + (offset - runOffset);
}

// Up to `length` bytes of the file from `offset` into `run`.
bool ReadRun(CaptureBytes& bytes, std::uint64_t offset, std::uint64_t length,
             std::vector<std::uint8_t>& run) {
  run.resize(static_cast<std::size_t>(length));
  run.resize(std::min(run.size(), bytes.Read(offset, run.size(), run.data())));
  return !run.empty();
}

}  // namespace

const std::uint8_t* CaptureWindow::Bytes(std::uint64_t offset, std::size_t length) {
  if (offset > size_ || length > size_ - offset) return nullptr;
  if (offset + length <= headLimit_) {
    return ReadHeadTo(offset + length) ? head_.data() + offset : nullptr;
  }
  if (const std::uint8_t* far = Within(far_, farOffset_, offset, length)) return far;
  return Within(peeked_, peekOffset_, offset, length);
}

bool CaptureWindow::OpenFar(std::uint64_t offset) {
  if (farOpened_ || offset >= size_) return false;
  farOpened_ = true;
  farOffset_ = offset;
  return ReadRun(bytes_, offset, std::min<std::uint64_t>(size_ - offset, kCaptureHeadBytes), far_);
}

bool CaptureWindow::Peek(std::uint64_t offset, std::size_t length) {
  if (peeks_ >= kCaptureMaxPeeks || offset >= size_) return false;
  ++peeks_;
  peekOffset_ = offset;
  return ReadRun(bytes_, offset,
                 std::min<std::uint64_t>({size_ - offset, length, kCapturePeekBytes}), peeked_);
}

}  // namespace qel
