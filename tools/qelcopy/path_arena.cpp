#include "path_arena.h"

#include <algorithm>

#include "ascii_start.h"

namespace qelcopy {

void PathArena::MakeRoom(std::size_t size, std::size_t written) {
  if (size <= left_) return;
  // A path longer than a block gets a block of its own size; the rest of
  // the current block is then left unused.
  const std::size_t block = size > blockSize_ ? size : blockSize_;
  // Left uninitialised: each path is written before it is read.
  blocks_.emplace_back(new char[block]);
  std::copy_n(next_, written, blocks_.back().get());
  next_ = blocks_.back().get();
  left_ = block;
}

// The ASCII start goes straight into the block, found and converted in
// one pass; the rest, if any, is measured and converted after it, in a
// new block if it does not fit.
HeldPath PathArena::Add(const QelChar* path) {
  if (path == nullptr) return HeldPath();
  // Room is kept for the NUL; the first path finds no block yet.
  std::size_t length = NarrowAsciiStart(path, next_, left_ > 0 ? left_ - 1 : 0);
  if (path[length] != 0 || left_ == 0) {
    const TextView rest(path + length);
    MakeRoom(length + MostUtf8Bytes(rest.size()) + 1, length);
    length += EncodeUtf8(rest, next_ + length);
  }
  next_[length] = '\0';
  const HeldPath held(std::string_view(next_, length));
  next_ += length + 1;
  left_ -= length + 1;
  return held;
}

}  // namespace qelcopy
