// The texts looked up lately, each with its value, searched before a
// larger table: one slot for each hash of a text's length and last few
// units, so that a lookup costs a hash of two words and one comparison.
// Paths that share a table mostly differ in their last units (the date of
// a date folder, the number of a card folder), and a card's files come
// folder by folder or from a few thousand date folders at most: nearly
// every lookup finds its text, in whatever order the folders come. A text
// whose slot another one took is looked up in the larger table again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/wide_text.h"

namespace qel {

// `kSlotBits` gives 2^kSlotBits slots, taken at the first Add. Texts are
// kept as views: each must outlive its slot (the keys of the larger table
// do).
template <typename Value, unsigned kSlotBits>
class RecentTexts {
 public:
  // The value of `text`, or null.
  Value* Find(WStringView text) {
    // The one found last is nearly always found again: compared at once.
    if (last_.value != nullptr && SameTextFromItsEnd(last_.text, text)) return last_.value;
    if (slots_.empty()) return nullptr;
    const Slot& slot = slots_[SlotOf(text)];
    if (slot.value == nullptr || !SameTextFromItsEnd(slot.text, text)) return nullptr;
    last_ = slot;
    return slot.value;
  }

  // Puts `text` in its slot, in place of the one there.
  void Add(WStringView text, Value* value) {
    if (slots_.empty()) slots_.resize(std::size_t{1} << kSlotBits);
    last_ = Slot{text, value};
    slots_[SlotOf(text)] = last_;
  }

 private:
  // The units at the end that choose the slot: a date folder's name and
  // separators, or a card folder's two last names.
  static constexpr std::size_t kTail = 32 / sizeof(WCHAR);

  // SameText, its last units first: texts that share a table mostly
  // differ there, after a long common start.
  static bool SameTextFromItsEnd(WStringView a, WStringView b) {
    if (a.size() != b.size()) return false;
    if (a.size() >= kTail &&
        std::memcmp(a.data() + a.size() - kTail, b.data() + b.size() - kTail, kTail * sizeof(WCHAR)) != 0) {
      return false;
    }
    return SameText(a, b);
  }

  static std::size_t SlotOf(WStringView text) {
    std::uint64_t tail[4] = {0, 0, 0, 0};
    if (text.size() >= kTail) {
      std::memcpy(tail, text.data() + text.size() - kTail, sizeof tail);
    } else {
      std::memcpy(tail, text.data(), text.size() * sizeof(WCHAR));
    }
    std::uint64_t mixed = (tail[0] * 0x9E3779B97F4A7C15ULL) ^ (tail[1] * 0xC2B2AE3D27D4EB4FULL) ^
                          (tail[2] * 0x165667B19E3779F9ULL) ^ (tail[3] * 0xD6E8FEB86659FD93ULL) ^
                          text.size();
    mixed = (mixed ^ (mixed >> 32)) * 0x9E3779B97F4A7C15ULL;
    return static_cast<std::size_t>(mixed >> (64 - kSlotBits));
  }

  struct Slot {
    WStringView text;
    Value* value = nullptr;
  };

  std::vector<Slot> slots_;
  Slot last_;  // the text found or added last
};

}  // namespace qel
