// The destinations one collection has given out.
//
// Two card files must never be sent to one destination file, and Windows
// file systems compare names without regard to case, so destinations are
// kept case-folded (platform/case_fold.h), unless the destination's file
// system is known to tell names apart by case: the folded names of each
// folder, the folder found by its text as given, which is folded only the
// first time it comes.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <unordered_set>

#include "platform/wide_text.h"

namespace qel {

class AssignedDestinations {
 public:
  // Forgets every destination.
  void Clear();
  // Forgets every destination; from now on two names that differ only by
  // case are two destinations when `namesDifferByCase`, else one.
  void Start(bool namesDifferByCase);

  // Where a lookup of a destination ended: whether it was given out, the
  // number of its folder, and the number of its folder's text as given
  // (two spellings of one folder, two numbers; from 0 up, in the order the
  // texts came).
  struct Lookup {
    bool given;
    std::uint32_t folder;
    std::uint32_t spelling;
  };

  // Gives out the destination `folder` (with its last separator) `name`.
  // False when it was given out already (in any case of its letters,
  // where case makes no difference).
  bool Take(WStringView folder, WStringView name);
  // Looks that destination up, once, for Given and Take: the lookup holds
  // until the next Find or Take.
  Lookup Find(WStringView folder, WStringView name);
  // True when the destination found was given out already.
  bool Given(const Lookup& found) const { return found.given; }
  // Gives out the destination found, which was not given out.
  void Take(const Lookup& found);

 private:
  struct Folder {
    std::uint32_t number;
    std::unordered_set<WString> names;  // folded, unless case tells names apart
  };
  struct Spelling {
    std::uint32_t number;
    Folder* folder;
  };

  // The text that names compare by, written over `key`.
  void KeyInto(WStringView text, WString& key) const;
  const Spelling& SpellingOf(WStringView folder);

  // By their key text, which every spelling of a folder shares; the
  // elements stay in place as the tables grow.
  std::unordered_map<WString, Folder> folders_;
  std::unordered_map<WString, Spelling> spellings_;
  Folder* found_ = nullptr;  // the folder of the last lookup
  WString key_;              // the key of the name looked up last
  WString text_;             // a folder text being looked up
  bool namesDifferByCase_ = false;
};

}  // namespace qel
