// Linux: a folder is its device and inode, which links and other
// spellings share.
#include "platform/folder_identity.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <utility>

#include "platform/posix/kernel_calls.h"
#include "platform/posix/path_names.h"
#include "platform/posix/unique_fd.h"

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

posix::UniqueFd OpenFolder(int at, const char* path) {
  return posix::UniqueFd(posix::Uninterrupted(posix::kernel.openat, at, path,
                                              O_PATH | O_DIRECTORY | O_CLOEXEC, mode_t{0}));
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

// Whether `folder` is the folder of `key` or lies below it: up through
// the real parents, which links and ".." cannot disguise, to the root,
// its own parent.
bool IsWithin(const posix::UniqueFd& folder, const WString& key) {
  WString previous;
  for (posix::UniqueFd at = OpenFolder(folder.get(), "."); at.valid();
       at = OpenFolder(at.get(), "..")) {
    struct stat status;
    if (posix::Uninterrupted(posix::kernel.fstat, at.get(), &status) != 0) return false;
    WString current = KeyOf(status);
    if (current == key) return true;
    if (current == previous) return false;
    previous = std::move(current);
  }
  return false;
}

// The path is followed name by name as the kernel would follow it once the
// missing folders are made: each missing name is a folder made in the
// last real folder reached, and a ".." below it takes it back. Where a
// folder would be made, and where the path ends, the real folder reached
// must not lie in this one.
bool FolderIdentity::Holds(const WString& path) const {
  std::string posixPath;
  if (key_.empty() || !posix::PathToPosix(path, posixPath)) return false;
  const bool absolute = !posixPath.empty() && posixPath[0] == '/';
  posix::UniqueFd folder = OpenFolder(AT_FDCWD, absolute ? "/" : ".");
  std::size_t made = 0;  // folders to be made below `folder`
  for (std::size_t start = 0; start < posixPath.size() && folder.valid();) {
    const std::size_t end = std::min(posixPath.find('/', start), posixPath.size());
    const std::string name = posixPath.substr(start, end - start);
    start = end + 1;
    if (name.empty() || name == ".") continue;
    if (made > 0) {
      made = name == ".." ? made - 1 : made + 1;
    } else if (posix::UniqueFd next = OpenFolder(folder.get(), name.c_str()); next.valid()) {
      folder = std::move(next);
    } else if (errno == ENOENT || errno == ENOTDIR) {
      if (IsWithin(folder, key_)) return true;
      made = 1;
    } else {
      return false;
    }
  }
  return folder.valid() && IsWithin(folder, key_);
}

}  // namespace qel::platform
