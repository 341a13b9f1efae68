// Linux: a folder is its device and inode, which links and other
// spellings share.
#include "platform/folder_identity.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "platform/posix/kernel_calls.h"
#include "platform/posix/path_names.h"

namespace qel::platform {

namespace {

bool StatFolder(const WString& path, struct stat& status) {
  std::string posixPath;
  return posix::PathToPosix(path, posixPath) && !posixPath.empty() &&
         posix::Uninterrupted(posix::kernel.fstatat, AT_FDCWD, posixPath.c_str(), &status, 0) == 0 &&
         S_ISDIR(status.st_mode);
}

// The device and the inode, 16 bits a unit: never empty.
WString KeyOf(const struct stat& status) {
  WString key;
  for (const std::uint64_t number : {std::uint64_t{status.st_dev}, std::uint64_t{status.st_ino}}) {
    for (int shift = 0; shift < 64; shift += 16) key += static_cast<WCHAR>(number >> shift);
  }
  return key;
}

}  // namespace

FolderIdentity FolderIdentity::Of(const WString& path) {
  FolderIdentity identity;
  struct stat status;
  if (StatFolder(path, status)) identity.key_ = KeyOf(status);
  return identity;
}

bool FolderIdentity::Matches(const WString& path) const {
  struct stat status;
  return !key_.empty() && StatFolder(path, status) && KeyOf(status) == key_;
}

}  // namespace qel::platform
