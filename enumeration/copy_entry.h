// One collected file: where it is, where it goes, and its find record.
#pragma once

#include <deque>

#include "platform/wide_text.h"

namespace qel {

struct CopyEntry {
  WString sourcePath;
  WString destinationPath;
  WIN32_FIND_DATAW findData;
};

// The collected files in walk order. A deque: a card of a million files
// grows it without ever moving the entries already there, and without
// holding an old and a new array at once.
using CopyList = std::deque<CopyEntry>;

}  // namespace qel
