#include "path_arena.h"

#include <algorithm>

namespace qelcopy {

void PathArena::MakeRoom(std::size_t size, std::size_t written) {
  if (size <= left_) return;
  // A path or pair longer than a block gets a block of its own size; the
  // rest of the current block is then left unused.
  const std::size_t block = size > blockSize_ ? size : blockSize_;
  // Left uninitialised: each path is written before it is read.
  blocks_.emplace_back(new char[block]);
  std::copy_n(next_, written, blocks_.back().get());
  next_ = blocks_.back().get();
  left_ = block;
}

// Measured, then converted where it is kept (EncodeUtf8 takes ASCII a
// block of units at a time). Built into each caller, as every path of a
// plan comes through here.
__attribute__((always_inline)) inline std::size_t PathArena::Append(const QelChar* path,
                                                                    std::size_t written) {
  const TextView text(path == nullptr ? u"" : path);
  MakeRoom(written + MostUtf8Bytes(text.size()) + 1, written);
  const std::size_t length = EncodeUtf8(text, next_ + written);
  next_[written + length] = '\0';
  return written + length + 1;
}

void PathArena::Keep(std::size_t written) {
  next_ += written;
  left_ -= written;
}

HeldPath PathArena::Add(const QelChar* path) {
  if (path == nullptr) return HeldPath();
  const std::size_t written = Append(path, 0);
  const HeldPath held(std::string_view(next_, written - 1));
  Keep(written);
  return held;
}

HeldPair PathArena::AddPair(const QelChar* first, const QelChar* second) {
  const std::size_t firstWritten = Append(first, 0);
  const std::size_t written = Append(second, firstWritten);
  const HeldPair held(next_, static_cast<std::uint32_t>(firstWritten - 1),
                      static_cast<std::uint32_t>(written - firstWritten - 1));
  Keep(written);
  return held;
}

HeldPath PathArena::AddText(std::string_view utf8) {
  MakeRoom(utf8.size() + 1, 0);
  std::copy(utf8.begin(), utf8.end(), next_);
  next_[utf8.size()] = '\0';
  const HeldPath held(std::string_view(next_, utf8.size()));
  Keep(utf8.size() + 1);
  return held;
}

}  // namespace qelcopy
