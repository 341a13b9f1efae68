// A collected list as a vector, for tests that look at its n-th file.
#pragma once

#include <vector>

#include "enumeration/copy_list.h"

namespace qel::test {

inline std::vector<CopyEntry> ListedEntries(const CopyList& list) {
  return std::vector<CopyEntry>(list.begin(), list.end());
}

}  // namespace qel::test
