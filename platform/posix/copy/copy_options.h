// The host's copy options (QelSetCopyOptions in include/qelman.h):
// verification, backup roots and the comparison of files left out as
// already there, in the Linux forms the engine works with.
//
// Process-wide and, as the public header asks, set only while no transfer
// runs; so they are read without a lock.
#pragma once

#include <string>
#include <vector>

namespace qel::posix {

struct CopyOptions {
  bool verify = false;
  bool compareExisting = false;
  std::string mainRoot;                  // Linux path, without a trailing "/"
  std::vector<std::string> backupRoots;  // the same

  // Whether a copy request needs the verifying engine (verified_copy.h)
  // rather than the plain one.
  bool NeedsVerifiedCopy() const { return verify || compareExisting || !backupRoots.empty(); }
};

const CopyOptions& InstalledCopyOptions();

}  // namespace qel::posix
