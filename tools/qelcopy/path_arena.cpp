#include "path_arena.h"

namespace qelcopy {

void PathArena::MakeRoom(std::size_t size) {
  if (size <= left_) return;
  // A path longer than a block gets a block of its own size; the rest of
  // the current block is then left unused.
  const std::size_t block = size > blockSize_ ? size : blockSize_;
  // Left uninitialised: each path is written before it is read.
  blocks_.emplace_back(new char[block]);
  next_ = blocks_.back().get();
  left_ = block;
}

HeldPath PathArena::Add(const QelChar* path) {
  if (path == nullptr) return HeldPath();
  const TextView text(path);
  MakeRoom(MostUtf8Bytes(text.size()) + 1);
  const std::size_t length = EncodeUtf8(text, next_);
  next_[length] = '\0';
  const HeldPath held(std::string_view(next_, length));
  next_ += length + 1;
  left_ -= length + 1;
  return held;
}

}  // namespace qelcopy
