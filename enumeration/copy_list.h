// The collected files in walk order: where each is, where it goes, and its
// size.
//
// The paths are kept as the shell's copy request takes them, each list
// joined end to end as it is collected, with each file's size and the
// lengths of its two paths beside them. No file has an allocation of its
// own, and the request is the list itself, not a copy of it made when the
// walk ends: a card's paths are held once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "enumeration/grown_array.h"
#include "platform/known_copy_pair.h"
#include "platform/wide_text.h"

namespace qel {

// One collected file, as a view into its list.
struct CopyEntry {
  WStringView sourcePath;
  WStringView destinationPath;
  std::uint64_t bytes;
};

class CopyList {
 public:
  // Walks the list from its start.
  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = CopyEntry;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = CopyEntry;

    CopyEntry operator*() const;
    Iterator& operator++();
    Iterator operator++(int) {
      const Iterator before = *this;
      ++*this;
      return before;
    }
    bool operator==(const Iterator& other) const { return pair_ == other.pair_; }
    bool operator!=(const Iterator& other) const { return pair_ != other.pair_; }

   private:
    friend class CopyList;
    Iterator(const KnownCopyPair* pair, const WCHAR* source, const WCHAR* destination)
        : pair_(pair), source_(source), destination_(destination) {}
    const KnownCopyPair* pair_;
    const WCHAR* source_;
    const WCHAR* destination_;
  };

  // Adds a file; throws std::bad_alloc when there is no room.
  void Add(WStringView sourcePath, WStringView destinationPath, std::uint64_t bytes);
  // Empties the list and gives its memory back.
  void Clear();

  std::size_t size() const { return pairs_.size(); }
  bool empty() const { return pairs_.size() == 0; }
  Iterator begin() const;
  Iterator end() const;

  // The shell's lists: every path ends in a NUL, and one more NUL ends the
  // list. Of an empty list, an empty list.
  const WCHAR* sources() const;
  const WCHAR* destinations() const;
  // Each file's size and path lengths, in list order; null when empty.
  const KnownCopyPair* pairs() const { return pairs_.data(); }

 private:
  GrownArray<WCHAR> sources_;
  GrownArray<WCHAR> destinations_;
  GrownArray<KnownCopyPair> pairs_;
};

}  // namespace qel
