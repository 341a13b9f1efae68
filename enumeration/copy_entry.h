// One collected file: where it is, where it goes, and its size.
#pragma once

#include <cstdint>
#include <deque>

#include "platform/wide_text.h"

namespace qel {

struct CopyEntry {
  WString sourcePath;
  WString destinationPath;
  // Of the find record only the size is needed later; the whole record
  // (some 600 bytes, mostly its name's room) would more than double what
  // a card's entries weigh.
  std::uint64_t bytes;
};

// The collected files in walk order. A deque: a card of a million files
// grows it without ever moving the entries already there, and without
// holding an old and a new array at once.
using CopyList = std::deque<CopyEntry>;

}  // namespace qel
