// The destinations one collection has given out.
//
// Two card files must never be sent to one destination file, and Windows
// file systems compare names without regard to case, so destinations are
// kept case-folded (platform/case_fold.h). A card holds few folders and
// very many files, so each destination is kept as its folder's number and
// its folded name, end to end in one text, behind an open-addressing table
// of 32-bit slots: some 60 bytes a file, where a set of path strings took
// three times that and an allocation or two for each.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/wide_text.h"

namespace qel {

class AssignedDestinations {
 public:
  // Forgets every destination.
  void Clear();

  // Gives out the destination `folder` (with its last separator) `name`.
  // False when it was given out already, in any case of its letters.
  bool Take(WStringView folder, WStringView name);

 private:
  struct Name {
    std::uint32_t hash;
    std::uint32_t folder;
    std::uint32_t offset;  // into names_
    std::uint32_t length;
  };

  std::uint32_t FolderNumber(WStringView folder);
  std::uint32_t FoldedFolderNumber(WStringView folder);
  bool Matches(const Name& name, std::uint32_t hash, std::uint32_t folder) const;
  void Grow();

  // Folders by their folded text, which two spellings of one folder share;
  // and by the text as given, which every further file of a folder finds
  // without folding; and the one found last (valid once a folder is
  // known), as files come folder by folder.
  TextMap<std::uint32_t> folderByKey_;
  TextMap<std::uint32_t> folderByText_;
  WString lastFolder_;
  std::uint32_t lastNumber_ = 0;
  std::vector<Name> entries_;
  WString names_;                     // the folded names, end to end
  std::vector<std::uint32_t> slots_;  // 1 + an index into entries_; 0 is free
  WString key_;                       // the folded name being looked up
  WString folderKey_;                 // the folded folder being looked up
  WString folderText_;                // the folder being looked up, as given
};

}  // namespace qel
