/*
 * Opens destination folders for copying and keeps the latest one open, so files going to the same
 * path in a row share one descriptor. Opening another path makes it if missing, records its file
 * system and clears abandoned parts. Changes are marked against the file system of the last folder
 * opened, so marking must follow a successful open; the final sync then visits the marked file
 * systems.
 */
#include "platform/posix/destination_folders.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/posix/kernel_calls.h"
#include "platform/posix/part_file.h"
#include "platform/posix/win32_errors.h"

namespace qel::posix {

namespace {

UniqueFd OpenFolder(const std::string& path) {
  return UniqueFd(Uninterrupted(kernel.openat, AT_FDCWD, path.c_str(),
                                O_RDONLY | O_DIRECTORY | O_CLOEXEC, mode_t{0}));
}

// Makes each missing folder of `path`, from the top. A component that
// exists already, even as a file, is passed: opening the whole path then
// tells what is wrong.
DWORD MakeFolders(const std::string& path) {
  // For /a/b/c this makes /a, /a/b and /a/b/c; the search starts at 1 to skip the root slash, and
  // the last round, with npos, takes the whole path.
  for (std::size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
    if (Uninterrupted(kernel.mkdirat, AT_FDCWD, path.substr(0, end).c_str(), mode_t{0777}) != 0 &&
        errno != EEXIST) {
      return DestinationError(errno);
    }
    if (end == std::string::npos) return ERROR_SUCCESS;
  }
}

}  // namespace

DWORD DestinationFolders::Open(const std::string& path, int& folder) {
  if (!current_.valid() || path != currentPath_) {
    // Dropped first, so that after a failure the same path is opened afresh.
    current_.Reset();
    UniqueFd opened = OpenFolder(path);
    const bool missing = !opened.valid() && errno == ENOENT;
    if (missing) {
      if (const DWORD error = MakeFolders(path)) return error;
      opened = OpenFolder(path);
    }
    if (!opened.valid()) return DestinationError(errno);
    struct stat status;
    if (Uninterrupted(kernel.fstat, opened.get(), &status) != 0) return DestinationError(errno);
    if (const DWORD error = Remember(status.st_dev, opened.get())) return error;
    // A new folder holds nothing to clean; an existing one is cleaned once
    // a request, before its first copy.
    if (cleaned_.insert({status.st_dev, status.st_ino}).second && !missing) {
      RemoveAbandonedParts(opened.get());
    }
    current_ = std::move(opened);
    currentPath_ = path;
    if (missing) MarkChanged();
  }
  // Still owned here: opening a different path closes it.
  folder = current_.get();
  return ERROR_SUCCESS;
}

void DestinationFolders::MarkChanged() { fileSystems_[currentFileSystem_].changed = true; }

DWORD DestinationFolders::SyncChanged() {
  DWORD result = ERROR_SUCCESS;
  for (FileSystem& fileSystem : fileSystems_) {
    if (!fileSystem.changed) continue;
    // Cleared even if the sync fails; the first error is kept while the others are still synced.
    fileSystem.changed = false;
    if (Uninterrupted(kernel.syncfs, fileSystem.anyFolder.get()) != 0 && result == ERROR_SUCCESS) {
      result = DestinationError(errno);
    }
  }
  return result;
}

DWORD DestinationFolders::Remember(dev_t device, int folder) {
  for (std::size_t i = 0; i < fileSystems_.size(); ++i) {
    if (fileSystems_[i].device == device) {
      currentFileSystem_ = i;
      return ERROR_SUCCESS;
    }
  }
  // A duplicate, as the folder's own descriptor closes when another is opened.
  UniqueFd anyFolder(Uninterrupted(kernel.fcntl, folder, F_DUPFD_CLOEXEC, 0));
  if (!anyFolder.valid()) return DestinationError(errno);
  fileSystems_.push_back(FileSystem{device, std::move(anyFolder), false});
  currentFileSystem_ = fileSystems_.size() - 1;
  return ERROR_SUCCESS;
}

}  // namespace qel::posix
