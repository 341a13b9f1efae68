// Request paths in the form the host hears them (the public header's
// Linux paths as UTF-16), made only when a handler is to hear them.
#pragma once

#include <cstddef>
#include <forward_list>
#include <memory>
#include <string>
#include <string_view>

#include "platform/posix/copy/recent_folder.h"
#include "platform/posix/copy/request_pairs.h"

namespace qel::posix {

// Which of a pair's paths a path is.
enum class PathSide { kSource, kDestination };

// Request paths as the host hears them, valid for as long as this lives.
// A plain path (nearly every one) is its text with "/" for "\", the text
// itself where it holds no "\"; any other goes the whole way through its
// Linux path, and text that names none is heard as the request gave it.
class HostForms {
 public:
  // `requestText` is NUL-terminated in the request; a source is looked at
  // from the end of its recent folder on where it lies in it.
  LPCWSTR Of(std::u16string_view requestText, PathSide side);
  // Ends the paths made so far, keeping the room of one block for the
  // next: a loop over the pairs, one at a time, then allocates nothing.
  // Inline, as a notice does it each time.
  void Forget() {
    if (blocks_.empty()) return;
    blocks_.erase_after(blocks_.begin(), blocks_.end());
    blocks_.front().used = 0;
  }

 private:
  // Room for a path of `units` and its NUL, which is written; it stays in
  // place, as a block never grows. Inline, as every path takes some.
  char16_t* Room(std::size_t units) {
    const std::size_t needed = units + 1;
    if (blocks_.empty() || needed > blocks_.front().capacity - blocks_.front().used) {
      AddBlock(needed);
    }
    Block& block = blocks_.front();
    char16_t* const room = block.units.get() + block.used;
    block.used += needed;
    room[units] = u'\0';
    return room;
  }
  void AddBlock(std::size_t needed);
  // Gives back the room that the last Room(`units`) took.
  void GiveBack(std::size_t units) { blocks_.front().used -= units + 1; }

  struct Block {
    std::unique_ptr<char16_t[]> units;
    std::size_t capacity;
    std::size_t used = 0;
  };
  std::forward_list<Block> blocks_;
  RecentFolder recentSource_;
};

// A pair's paths as the host hears them.
struct HostPaths {
  LPCWSTR source;
  LPCWSTR destination;
};

HostPaths HostPathsOf(const Pair& pair, HostForms& forms);

}  // namespace qel::posix
