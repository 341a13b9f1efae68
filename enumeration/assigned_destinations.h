// The destinations one collection has given out.
//
// Two card files must never be sent to one destination file, and Windows
// file systems compare names without regard to case, so destinations are
// kept case-folded (platform/case_fold.h), unless the destination's file
// system is known to tell names apart by case. A card holds few folders and
// very many files, so each destination is kept as its folder's number and
// its folded name, end to end in one text, behind an open-addressing table
// of 32-bit slots: a file costs little memory and no allocation of its own.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/kept_texts.h"
#include "platform/wide_text.h"

namespace qel {

class AssignedDestinations {
 public:
  // Forgets every destination.
  void Clear();
  // Forgets every destination; from now on two names that differ only by
  // case are two destinations when `namesDifferByCase`, else one.
  void Start(bool namesDifferByCase);

  // Where a lookup of a destination ended: its slot (free when the
  // destination was not given out), its hash and folder number, and the
  // number of its folder's text as given (two spellings of one folder,
  // two numbers; from 0 up, in the order the texts came).
  struct Lookup {
    std::size_t slot;
    std::uint32_t hash;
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
  bool Given(const Lookup& found) const { return slots_[found.slot] != 0; }
  // Gives out the destination found, which was not given out.
  void Take(const Lookup& found);

 private:
  struct Name {
    std::uint32_t hash;
    std::uint32_t folder;
    std::uint32_t offset;  // into names_
    std::uint32_t length;
  };

  // Find and Take of a found destination, inlined into the Take that does
  // both, through which every file of modes 0 to 2 passes.
  inline Lookup Look(WStringView folder, WStringView name);
  inline void Give(const Lookup& found);
  // A folder text's numbers: its folder's, and its own.
  struct FolderNumbers {
    std::uint32_t folder;
    std::uint32_t spelling;
  };

  // The text that names compare by, written over `key`.
  void KeyInto(WStringView text, WString& key) const;
  FolderNumbers NumbersOf(WStringView folder);
  bool Matches(const Name& name, std::uint32_t hash, std::uint32_t folder) const;
  void Grow();

  // Folder numbers by their key text, which two spellings of one folder
  // share; each spelling's numbers by its text as given, so that a folder
  // is folded only the first time a spelling comes. The tables' texts are
  // kept in folderTexts_.
  KeptTexts folderTexts_;
  TextViewMap<std::uint32_t> folderByKey_;
  TextViewMap<FolderNumbers> spellings_;
  std::vector<Name> entries_;
  WString names_;                     // the names' keys, end to end
  std::vector<std::uint32_t> slots_;  // 1 + an index into entries_; 0 is free
  WString key_;                       // the key of the name being looked up
  WString folderKey_;                 // the key of the folder being looked up
  bool namesDifferByCase_ = false;
};

}  // namespace qel
