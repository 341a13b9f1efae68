// Linux: a folder is its device and inode.
#include "platform/folder_identity.h"

#include <fcntl.h>
#include <sys/stat.h>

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

}  // namespace

FolderIdentity FolderIdentity::Of(const WString& path) {
  FolderIdentity identity;
  struct stat status;
  if (StatFolder(path, status)) {
    identity.known_ = true;
    identity.device_ = status.st_dev;
    identity.inode_ = status.st_ino;
  }
  return identity;
}

bool FolderIdentity::Matches(const WString& path) const {
  struct stat status;
  return known_ && StatFolder(path, status) && status.st_dev == device_ &&
         status.st_ino == inode_;
}

}  // namespace qel::platform
