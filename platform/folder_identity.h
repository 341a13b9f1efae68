// Whether a path names one particular folder, however it is spelt.
#pragma once

#include <cstdint>

#include "platform/wide_text.h"

namespace qel::platform {

class FolderIdentity {
 public:
  // The folder `path` names. When it cannot be told (the folder is not
  // there), the identity matches no path.
  static FolderIdentity Of(const WString& path);

  bool Matches(const WString& path) const;

 private:
  bool known_ = false;
#ifdef _WIN32
  // Windows: the cleaned path, case-folded.
  WString key_;
#else
  // Linux: the folder's device and inode, which links and other
  // spellings share.
  std::uint64_t device_ = 0;
  std::uint64_t inode_ = 0;
#endif
};

}  // namespace qel::platform
