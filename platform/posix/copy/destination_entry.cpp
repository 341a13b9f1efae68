/*
 * Sorts what a destination name holds by comparing the entry's status with the source's, and turns
 * the kinds that can never take a copy into errors.
 */
#include "platform/posix/copy/destination_entry.h"

#include <fcntl.h>

#include "platform/posix/kernel_calls.h"

namespace qel::posix {

void SplitFolderAndName(const std::string& path, std::string& folder, std::string& name) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) {
    folder = ".";
    name = path;
    return;
  }
  // Assigned in place, so that strings a loop reuses keep their room.
  folder.assign(path, 0, slash == 0 ? 1 : slash);
  // For "/a.jpg" the slash is at 0, so the folder keeps one character, "/", and the name is
  // "a.jpg".
  name.assign(path, slash + 1);
}

Destination ExamineDestination(int folder, const std::string& name, const struct stat& source) {
  struct stat status;
  // Any failure counts as free, not only a missing name.
  if (Uninterrupted(kernel.fstatat, folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
    return Destination::kFree;
  }
  // The status is the entry's own, so a link to a folder is not kFolder but ends as kTaken.
  if (S_ISDIR(status.st_mode)) return Destination::kFolder;
  // Where the source is empty too, an empty file is an ordinary taken name.
  if (S_ISREG(status.st_mode) && status.st_size == 0 && source.st_size > 0) {
    return Destination::kEmpty;
  }
  // Through a link too: the source must never be replaced by its own copy.
  if (Uninterrupted(kernel.fstatat, folder, name.c_str(), &status, 0) == 0 &&
      status.st_dev == source.st_dev && status.st_ino == source.st_ino) {
    return Destination::kSourceItself;
  }
  // A dangling link ends here as well: the second look fails, but the name is in use.
  return Destination::kTaken;
}

DWORD RefusedDestination(Destination destination) {
  switch (destination) {
    case Destination::kFolder:
      return ERROR_ACCESS_DENIED;
    case Destination::kSourceItself:
      return DE_SAMEFILE;
    case Destination::kFree:
    case Destination::kTaken:
    case Destination::kEmpty:
      break;
  }
  return ERROR_SUCCESS;
}

}  // namespace qel::posix
