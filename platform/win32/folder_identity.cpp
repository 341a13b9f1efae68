// Windows: two spellings of one folder differ only in separators, the
// long-path prefix, trailing separators and case.
#include "platform/folder_identity.h"

#include <algorithm>

#include "platform/case_fold.h"

namespace qel::platform {

namespace {

WString CleanedKey(const WString& path) {
  WString cleaned = path;
  std::replace(cleaned.begin(), cleaned.end(), WIDE('/'), WIDE('\\'));
  RemoveAll(cleaned, WIDE("\\\\?\\"));
  TrimTrailing(cleaned, WIDE("\\"));
  return CaseFoldedKey(cleaned);
}

}  // namespace

FolderIdentity FolderIdentity::Of(const WString& path) {
  FolderIdentity identity;
  identity.key_ = CleanedKey(path);
  return identity;
}

bool FolderIdentity::Matches(const WString& path) const {
  return !key_.empty() && CleanedKey(path) == key_;
}

// Below the folder means a separator right after its key: "E:\A2" is not
// below "E:\A".
bool FolderIdentity::Holds(const WString& path) const {
  if (key_.empty()) return false;
  const WString key = CleanedKey(path);
  return key.compare(0, key_.size(), key_) == 0 &&
         (key.size() == key_.size() || key[key_.size()] == WIDE('\\'));
}

}  // namespace qel::platform
