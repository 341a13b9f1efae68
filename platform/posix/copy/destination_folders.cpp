#include "platform/posix/copy/destination_folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>

#include <algorithm>
#include <cerrno>

#include "platform/posix/kernel_calls.h"
#include "platform/posix/copy/part_file.h"
#include "platform/posix/win32_errors.h"

namespace qel::posix {

namespace {

UniqueFd OpenFolder(const std::string& path) {
  return UniqueFd(Uninterrupted(kernel.openat, AT_FDCWD, path.c_str(),
                                O_RDONLY | O_DIRECTORY | O_CLOEXEC, mode_t{0}));
}

// mkdir of the first `length` bytes of `path`; a folder (or anything)
// that is there already counts as made.
int MakeFolder(const std::string& path, std::size_t length) {
  if (Uninterrupted(kernel.mkdirat, AT_FDCWD, path.substr(0, length).c_str(), mode_t{0777}) == 0 ||
      errno == EEXIST) {
    return 0;
  }
  return errno;
}

// The magic number of FUSE in statfs(), for every FUSE driver.
constexpr decltype(statfs::f_type) kFuseMagic = 0x65735546;

// Makes each missing folder of the missing folder `path`: walks up to the
// deepest one there is, then makes the folders below it. A component that
// exists already, even as a file, is passed: opening the whole path then
// tells what is wrong. `made` is then the length of the deepest folder of
// `path` that was there before, the parent of the first one made.
DWORD MakeFolders(const std::string& path, std::size_t& made) {
  made = path.size();
  for (int error; (error = MakeFolder(path, made)) != 0;) {
    const std::size_t slash = path.rfind('/', made - 1);
    if (error != ENOENT || slash == std::string::npos || slash == 0) {
      return DestinationError(error);
    }
    made = slash;
  }
  const std::size_t existing = made;
  while (made < path.size()) {
    made = std::min(path.find('/', made + 1), path.size());
    if (const int error = MakeFolder(path, made)) return DestinationError(error);
  }
  made = std::max<std::size_t>(path.rfind('/', existing - 1), 1);
  return ERROR_SUCCESS;
}

}  // namespace

DWORD DestinationFolders::Open(const std::string& path, int& folder) {
  if (OpenAlready(path, folder)) return ERROR_SUCCESS;
  Folder opened;
  if (const DWORD error = OpenNew(path, opened)) return error;
  if (open_.size() == kMostOpen) open_.pop_back();
  open_.insert(open_.begin(), std::move(opened));
  folder = open_.front().fd.get();
  return ERROR_SUCCESS;
}

bool DestinationFolders::OpenAlready(const std::string& path, int& folder) {
  const auto found =
      std::find_if(open_.begin(), open_.end(), [&](const Folder& f) { return f.path == path; });
  if (found == open_.end()) return false;
  std::rotate(open_.begin(), found, found + 1);
  folder = open_.front().fd.get();
  return true;
}

DWORD DestinationFolders::OpenNew(const std::string& path, Folder& opened) {
  UniqueFd fd = OpenFolder(path);
  const bool missing = !fd.valid() && errno == ENOENT;
  std::size_t existing = path.size();
  if (missing) {
    if (const DWORD error = MakeFolders(path, existing)) return error;
    fd = OpenFolder(path);
  }
  if (!fd.valid()) return DestinationError(errno);
  struct stat status;
  if (Uninterrupted(kernel.fstat, fd.get(), &status) != 0) return DestinationError(errno);
  std::size_t fileSystem;
  if (const DWORD error = Remember(status.st_dev, fd.get(), fileSystem)) return error;
  // A new folder holds nothing to clean; an existing one is cleaned once
  // a request, before its first copy.
  if (cleaned_.insert({status.st_dev, status.st_ino}).second && !missing) {
    RemoveAbandonedTemporaries(fd.get());
  }
  if (missing) {
    // Each folder from the deepest one that was there down to the new
    // one's parent received a new name.
    FileSystem& changed = fileSystems_[fileSystem];
    changed.changed = true;
    for (std::size_t end = existing; !changed.syncfsReaches && end < path.size();
         end = path.find('/', end + 1)) {
      changed.namedFolders.insert(path.substr(0, end));
    }
  }
  opened = Folder{path, std::move(fd), fileSystem};
  return ERROR_SUCCESS;
}

bool DestinationFolders::FilesNeedSync() const {
  return !fileSystems_[open_.front().fileSystem].syncfsReaches;
}

std::size_t DestinationFolders::MarkChanged() {
  const Folder& latest = open_.front();
  FileSystem& fileSystem = fileSystems_[latest.fileSystem];
  fileSystem.changed = true;
  if (!fileSystem.syncfsReaches) fileSystem.namedFolders.insert(latest.path);
  return latest.fileSystem;
}

std::vector<SyncOutcome> DestinationFolders::SyncChanged() {
  std::vector<SyncOutcome> outcomes;
  for (FileSystem& fileSystem : fileSystems_) {
    TakeLatestCause();  // dropped: each sync's failure has its own cause only
    const DWORD error = Sync(fileSystem);
    outcomes.push_back(SyncOutcome{error, error != ERROR_SUCCESS ? TakeLatestCause() : 0});
  }
  return outcomes;
}

DWORD DestinationFolders::Sync(FileSystem& fileSystem) {
  if (!fileSystem.changed) return ERROR_SUCCESS;
  fileSystem.changed = false;
  if (fileSystem.syncfsReaches) {
    return Uninterrupted(kernel.syncfs, fileSystem.anyFolder.get()) == 0
               ? ERROR_SUCCESS
               : DestinationError(errno);
  }
  DWORD result = ERROR_SUCCESS;
  for (const std::string& path : fileSystem.namedFolders) {
    const UniqueFd folder = OpenFolder(path);
    if ((!folder.valid() || Uninterrupted(kernel.fsync, folder.get()) != 0) &&
        result == ERROR_SUCCESS) {
      result = DestinationError(errno);
    }
  }
  fileSystem.namedFolders.clear();
  return result;
}

DWORD DestinationFolders::Remember(dev_t device, int folder, std::size_t& index) {
  for (index = 0; index < fileSystems_.size(); ++index) {
    if (fileSystems_[index].device == device) return ERROR_SUCCESS;
  }
  struct statfs status;
  if (Uninterrupted(kernel.fstatfs, folder, &status) != 0) return DestinationError(errno);
  UniqueFd anyFolder(Uninterrupted(kernel.fcntl, folder, F_DUPFD_CLOEXEC, 0));
  if (!anyFolder.valid()) return DestinationError(errno);
  fileSystems_.push_back(
      FileSystem{device, std::move(anyFolder), false, status.f_type != kFuseMagic, {}});
  return ERROR_SUCCESS;
}

}  // namespace qel::posix
