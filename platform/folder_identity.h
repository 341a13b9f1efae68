// Whether a path names one particular folder, however it is spelt.
#pragma once

#include "platform/wide_text.h"

namespace qel::platform {

class FolderIdentity {
 public:
  // The folder `path` names. When it cannot be told (the folder is not
  // there), the identity matches no path.
  static FolderIdentity Of(const WString& path);

  bool Matches(const WString& path) const;

  // True when `path` names this folder or a place below it, however it is
  // spelt: a folder there, or one that would be made there. A transfer
  // into its own card is refused by this.
  bool Holds(const WString& path) const;

 private:
  // What every spelling of the folder shares, as each system's
  // implementation forms it; empty when the folder cannot be told.
  WString key_;
};

}  // namespace qel::platform
