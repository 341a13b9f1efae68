/*
 * Gives each destination out once, by looking up its folder's number and its name's key in a
 * linear-probing table. Look leaves the key in key_ and finds the slot; Give then appends that
 * same key_ and fills that slot, so another lookup in between would store the wrong name. Entries
 * are only added, until Clear drops them all together with the case rule.
 */
#include "enumeration/assigned_destinations.h"

#include "platform/case_fold.h"
#include "platform/text_hash.h"

namespace qel {

namespace {

// Slots are at most half full, so a probe ends after a step or two.
constexpr std::size_t kFirstSlots = 1024;

std::uint32_t HashOf(WStringView key, std::uint32_t folder) {
  // Multiplying spreads small folder numbers into the high bits; the fold below brings these down,
  // since a slot is taken from the hash's low bits.
  const std::uint64_t hash =
      platform::HashOfText(key) ^ (std::uint64_t{folder} * 0x9E3779B97F4A7C15ULL);
  return static_cast<std::uint32_t>(hash ^ (hash >> 32));
}

}  // namespace

void AssignedDestinations::Clear() { *this = AssignedDestinations(); }

void AssignedDestinations::Start(bool namesDifferByCase) {
  // Clearing puts the case rule back to false, so the rule is set after it.
  Clear();
  namesDifferByCase_ = namesDifferByCase;
}

bool AssignedDestinations::Take(WStringView folder, WStringView name) {
  const Lookup found = Look(folder, name);
  if (Given(found)) return false;
  Give(found);
  return true;
}

AssignedDestinations::Lookup AssignedDestinations::Find(WStringView folder, WStringView name) {
  return Look(folder, name);
}

void AssignedDestinations::Take(const Lookup& found) { Give(found); }

void AssignedDestinations::Give(const Lookup& found) {
  // The offset is the length of names_ before the key is appended, so this comes first.
  entries_.push_back(Name{found.hash, found.folder, static_cast<std::uint32_t>(names_.size()),
                          static_cast<std::uint32_t>(key_.size())});
  names_ += key_;
  slots_[found.slot] = static_cast<std::uint32_t>(entries_.size());
}

AssignedDestinations::Lookup AssignedDestinations::Look(WStringView folderText, WStringView name) {
  // Room for one more first, so that a Take after this lookup keeps its slot.
  if ((entries_.size() + 1) * 2 > slots_.size()) Grow();
  const FolderNumbers numbers = NumbersOf(folderText);
  KeyInto(name, key_);
  const std::uint32_t hash = HashOf(key_, numbers.folder);
  const std::size_t mask = slots_.size() - 1;
  std::size_t slot = hash & mask;
  // At least half the slots are free, so the loop ends: at a match, or at the free slot where Give
  // puts the name.
  for (; slots_[slot] != 0; slot = (slot + 1) & mask) {
    if (Matches(entries_[slots_[slot] - 1], hash, numbers.folder)) break;
  }
  return Lookup{slot, hash, numbers.folder, numbers.spelling};
}

void AssignedDestinations::KeyInto(WStringView text, WString& key) const {
  if (namesDifferByCase_) {
    key.assign(text);
  } else {
    platform::CaseFoldInto(text, key);
  }
}

AssignedDestinations::FolderNumbers AssignedDestinations::NumbersOf(WStringView folder) {
  const auto known = spellings_.find(folder);
  if (known != spellings_.end()) return known->second;
  KeyInto(folder, folderKey_);
  auto keyed = folderByKey_.find(folderKey_);
  if (keyed == folderByKey_.end()) {
    const auto number = static_cast<std::uint32_t>(folderByKey_.size());
    keyed = folderByKey_.emplace(folderTexts_.Keep(folderKey_), number).first;
  }
  const FolderNumbers numbers{keyed->second, static_cast<std::uint32_t>(spellings_.size())};
  spellings_.emplace(folderTexts_.Keep(folder), numbers);
  return numbers;
}

bool AssignedDestinations::Matches(const Name& name, std::uint32_t hash,
                                   std::uint32_t folder) const {
  return name.hash == hash && name.folder == folder && name.length == key_.size() &&
         WStringView(names_).substr(name.offset, name.length) == WStringView(key_);
}

// With 1024 slots, 512 names fit; the next lookup needs (512 + 1) * 2 = 1026 and doubles the table
// to 2048. The stored hashes place the entries anew without their keys, and slots from earlier
// lookups no longer hold.
void AssignedDestinations::Grow() {
  std::vector<std::uint32_t> slots(slots_.empty() ? kFirstSlots : slots_.size() * 2, 0);
  const std::size_t mask = slots.size() - 1;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    std::size_t slot = entries_[i].hash & mask;
    while (slots[slot] != 0) slot = (slot + 1) & mask;
    slots[slot] = static_cast<std::uint32_t>(i + 1);
  }
  slots_.swap(slots);
}

}  // namespace qel
