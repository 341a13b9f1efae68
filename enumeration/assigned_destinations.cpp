#include "enumeration/assigned_destinations.h"

#include "platform/case_fold.h"

namespace qel {

void AssignedDestinations::Clear() { *this = AssignedDestinations(); }

void AssignedDestinations::Start(bool namesDifferByCase) {
  Clear();
  namesDifferByCase_ = namesDifferByCase;
}

bool AssignedDestinations::Take(WStringView folder, WStringView name) {
  const Lookup found = Find(folder, name);
  if (Given(found)) return false;
  Take(found);
  return true;
}

AssignedDestinations::Lookup AssignedDestinations::Find(WStringView folder, WStringView name) {
  const Spelling& spelling = SpellingOf(folder);
  found_ = spelling.folder;
  KeyInto(name, key_);
  return Lookup{found_->names.count(key_) != 0, found_->number, spelling.number};
}

void AssignedDestinations::Take(const Lookup& /*found*/) { found_->names.insert(key_); }

void AssignedDestinations::KeyInto(WStringView text, WString& key) const {
  if (namesDifferByCase_) {
    key.assign(text);
  } else {
    platform::CaseFoldInto(text, key);
  }
}

const AssignedDestinations::Spelling& AssignedDestinations::SpellingOf(WStringView folder) {
  text_.assign(folder);
  const auto known = spellings_.find(text_);
  if (known != spellings_.end()) return known->second;
  WString key;
  KeyInto(folder, key);
  const auto number = static_cast<std::uint32_t>(folders_.size());
  Folder& keyed = folders_.try_emplace(std::move(key), Folder{number, {}}).first->second;
  const auto spelling = static_cast<std::uint32_t>(spellings_.size());
  return spellings_.emplace(text_, Spelling{spelling, &keyed}).first->second;
}

}  // namespace qel
