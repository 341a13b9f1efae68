// The few texts looked up last, with a value each, searched before a
// larger table: a card's files come folder by folder, or from a few date
// folders in turn, so the next lookup is nearly always one of them.
#pragma once

#include <cstddef>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/wide_text.h"

namespace qel {

// `Text` holds the text: WString to keep a copy, WStringView for text
// that outlives the entry.
template <typename Text, typename Value, std::size_t kSize>
class RecentTexts {
 public:
  // The value of `text`, or null.
  const Value* Find(WStringView text) {
    // The one found last is nearly always found again: compared at once.
    if (last_ < entries_.size() && SameText(entries_[last_].text, text)) {
      return &entries_[last_].value;
    }
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      if (SameTail(entries_[i].text, text) && SameText(entries_[i].text, text)) {
        last_ = i;
        return &entries_[i].value;
      }
    }
    return nullptr;
  }

  // Adds `text`, in place of the oldest when all are taken.
  void Add(WStringView text, const Value& value) {
    Entry entry{Text(text), value};
    if (entries_.size() < kSize) {
      last_ = entries_.size();
      entries_.push_back(std::move(entry));
    } else {
      last_ = next_;
      entries_[next_] = std::move(entry);
      next_ = (next_ + 1) % kSize;
    }
  }

  void Clear() {
    entries_.clear();
    next_ = last_ = 0;
  }

 private:
  // Units at the end compared first, at one go.
  static constexpr std::size_t kTail = 8;

  // Paths that share a table mostly differ in their last few units (the
  // date of a date folder, the number of a card folder): false where
  // those tell two texts apart, which most of the others are.
  static bool SameTail(WStringView a, WStringView b) {
    return a.size() == b.size() &&
           (a.size() < kTail || std::memcmp(a.data() + a.size() - kTail, b.data() + b.size() - kTail,
                                            kTail * sizeof a[0]) == 0);
  }

  struct Entry {
    Text text;
    Value value;
  };

  std::vector<Entry> entries_;
  std::size_t next_ = 0;  // the one to give way next
  std::size_t last_ = 0;  // the one found last
};

}  // namespace qel
