// Linux: the paths of a transfer's record, as UTF-8 kept back to back in
// large blocks. A plan of 100,000 pairs then costs a few allocations
// rather than two strings a pair, and each path is converted once, in
// place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "text.h"

namespace qelcopy {

// A path that a PathArena holds: UTF-8 followed by a NUL, so that the
// system calls take it as it is. It stays valid as long as its arena.
class HeldPath {
 public:
  HeldPath() = default;

  std::string_view text() const { return text_; }
  const char* c_str() const { return text_.data(); }
  operator std::string_view() const { return text_; }

 private:
  friend class PathArena;
  friend class HeldPair;
  explicit HeldPath(std::string_view text) : text_(text) {}

  std::string_view text_{"", 0};
};

// Two paths that a PathArena holds back to back, as a plan's pair: in the
// room of one HeldPath.
class HeldPair {
 public:
  HeldPair() = default;

  HeldPath first() const { return HeldPath(std::string_view(text_, firstSize_)); }
  HeldPath second() const { return HeldPath(std::string_view(text_ + firstSize_ + 1, secondSize_)); }

 private:
  friend class PathArena;
  HeldPair(const char* text, std::uint32_t firstSize, std::uint32_t secondSize)
      : text_(text), firstSize_(firstSize), secondSize_(secondSize) {}

  const char* text_ = "\0";
  // Paths are far shorter than 4 GiB.
  std::uint32_t firstSize_ = 0;
  std::uint32_t secondSize_ = 0;
};

class PathArena {
 public:
  explicit PathArena(std::size_t blockSize = std::size_t{1} << 18) : blockSize_(blockSize) {}
  PathArena(const PathArena&) = delete;
  PathArena& operator=(const PathArena&) = delete;

  // `path` (may be null: the empty path) as UTF-8, kept until the arena
  // goes. A block is never moved, so earlier paths stay where they are.
  HeldPath Add(const QelChar* path);
  // Both paths (null the empty path), one after the other.
  HeldPair AddPair(const QelChar* first, const QelChar* second);
  // UTF-8 text, such as a message, kept as a path is.
  HeldPath AddText(std::string_view utf8);

 private:
  // Writes `path` (null the empty path) as UTF-8 and a NUL after the
  // `written` bytes at next_, which move with it to a new block if this
  // one has no room; how many bytes are written at next_ then.
  std::size_t Append(const QelChar* path, std::size_t written);
  // Room for `size` more bytes at next_, in a new block if need be, to
  // which the `written` bytes at next_ move.
  void MakeRoom(std::size_t size, std::size_t written);
  // The `written` bytes at next_ are kept.
  void Keep(std::size_t written);

  const std::size_t blockSize_;
  std::vector<std::unique_ptr<char[]>> blocks_;
  char* next_ = nullptr;
  std::size_t left_ = 0;
};

}  // namespace qelcopy
