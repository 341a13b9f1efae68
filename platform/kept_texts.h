// Texts kept end to end in blocks that never move, so that views of them
// stay valid as more are kept: the keys of a table of many short paths
// at the cost of an allocation per few hundred units, not one per text.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/wide_text.h"

namespace qel {

class KeptTexts {
 public:
  // A copy of `text` that lives as long as this.
  WStringView Keep(WStringView text) {
    if (text.size() > room_) AddBlock(text.size());
    WCHAR* const start = next_;
    std::copy(text.begin(), text.end(), start);
    next_ += text.size();
    room_ -= text.size();
    return WStringView(start, text.size());
  }

 private:
  // Small enough for the allocator's reuse of freed small chunks: larger
  // blocks are cut from the heap's top, past the arrays a collection grows
  // by realloc, which then have to move to grow.
  static constexpr std::size_t kBlockUnits = 256;

  void AddBlock(std::size_t atLeast) {
    const std::size_t size = std::max(atLeast, kBlockUnits);
    // Owned before the list grows, which may throw.
    std::unique_ptr<WCHAR[]> block(new WCHAR[size]);
    blocks_.push_back(std::move(block));
    next_ = blocks_.back().get();
    room_ = size;
  }

  std::vector<std::unique_ptr<WCHAR[]>> blocks_;
  WCHAR* next_ = nullptr;
  std::size_t room_ = 0;
};

// A hash table whose keys are views of texts kept elsewhere, looked up
// by any view with no copy.
template <typename Value>
using TextViewMap = std::unordered_map<WStringView, Value, TextHashOf, SameTextAs>;

}  // namespace qel
