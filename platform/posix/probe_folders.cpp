#include "platform/posix/probe_folders.h"

#include <dirent.h>
#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <utility>

#include "platform/posix/kernel_calls.h"
#include "platform/posix/path_names.h"
#include "platform/posix/posix_calls.h"
#include "platform/posix/win32_errors.h"
#include "platform/wide_text.h"

namespace qel::platform {

namespace {

// Descriptors the caller's folders hold at most, and each listing thread's;
// past it, the one probed longest ago is closed. Day folders of one card
// folder are few, but the host's own descriptors count too.
constexpr std::size_t kMaxOpenFolders = 64;
constexpr std::size_t kMaxOpenFoldersOfAListingThread = 16;

// A folder probed again within this many probes is opened.
constexpr std::uint64_t kComesBackSoon = 8;

// Folders of one parent found missing before the parent is listed: one
// or two new folders are not worth a listing of a parent that may be
// large.
constexpr std::uint32_t kMissingBeforeListing = 4;

// Entries of a parent listed at most: the listing of a folder larger than
// that costs more than the opens it would spare.
constexpr std::size_t kMaxListedNames = 100000;

std::string_view WithoutClosingSeparators(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

// The last name of the Linux folder path `path`, which ends in a
// separator; empty for a path of none.
std::string_view LastName(std::string_view path) {
  path = WithoutClosingSeparators(path);
  const std::size_t separator = path.rfind('/');
  return separator == std::string_view::npos || path == "/" ? std::string_view()
                                                            : path.substr(separator + 1);
}

// The folder that holds `path`, with its closing separator.
std::string_view ParentOf(std::string_view path) {
  const std::string_view name = LastName(path);
  return path.substr(0, static_cast<std::size_t>(name.data() - path.data()));
}

bool IsDigits(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(),
                                      [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

ProbeFolders::ProbeFolders() : maxOpenFolders_(kMaxOpenFolders) {}

ProbeFolders::ProbeFolders(ForListingThread) : maxOpenFolders_(kMaxOpenFoldersOfAListingThread) {}

ProbeFolders::~ProbeFolders() {
  for (const Folder* folder : open_) posix::kernel.close(folder->descriptor);
}

void ProbeFolders::OfferProbe(const std::string& folder, const std::string& name, DWORD error,
                              const struct stat& status) {
  offer_.valid = true;
  offer_.folder = &folder;
  offer_.name = name;
  offer_.error = error;
  if (error == ERROR_SUCCESS) offer_.status = status;
}

ProbeFolders::Folder& ProbeFolders::FolderOf(std::u16string_view folder) {
  auto found = folders_.find(folder);
  if (found == folders_.end()) {
    Folder added{std::string(), false, -1, ERROR_SUCCESS, 0, nullptr};
    added.named = !posix::HasWildcard(folder) && posix::PathToPosix(folder, added.path);
    found = folders_.emplace(folderTexts_.Keep(folder), std::move(added)).first;
    if (found->second.named) FindParent(found->second);
  }
  return found->second;
}

void ProbeFolders::FindParent(Folder& folder) {
  if (!IsDigits(LastName(folder.path))) return;
  const std::string_view parent = ParentOf(folder.path);
  if (lastParent_ == nullptr || lastParent_->first != parent) {
    lastParent_ = &*parents_.try_emplace(std::string(parent)).first;
  }
  folder.parent = &lastParent_->second;
}

bool ProbeFolders::ListedAsMissing(const Folder& folder) {
  if (folder.parent == nullptr || folder.parent->listing != Parent::Listing::kRead) return false;
  return folder.parent->names.count(std::string(LastName(folder.path))) == 0;
}

void ProbeFolders::List(const std::string& path, Parent& parent) {
  parent.listing = Parent::Listing::kUnreadable;
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(posix::kernel.opendir(path.c_str()),
                                                posix::kernel.closedir);
  if (dir == nullptr) {
    // A parent that is not there, or is no folder, holds no folder at all.
    if (errno == ENOENT || errno == ENOTDIR) parent.listing = Parent::Listing::kRead;
    return;
  }
  for (;;) {
    errno = 0;
    const dirent* entry = posix::kernel.readdir(dir.get());
    if (entry == nullptr) break;
    if (parent.names.size() == kMaxListedNames) {
      errno = EOVERFLOW;
      break;
    }
    parent.names.emplace(entry->d_name);
  }
  // Of use only where it was read to its end.
  if (errno == 0) {
    parent.listing = Parent::Listing::kRead;
  } else {
    parent.names = std::unordered_set<std::string>();
  }
}

void ProbeFolders::Open(Folder& folder) {
  folder.descriptor = posix::Uninterrupted(posix::kernel.openat, AT_FDCWD, folder.path.c_str(),
                                           O_PATH | O_DIRECTORY | O_CLOEXEC, mode_t{0});
  if (folder.descriptor < 0) {
    folder.openError = posix::Win32ErrorFromErrno(errno, ERROR_PATH_NOT_FOUND);
    Parent* parent = folder.parent;
    if (folder.openError == ERROR_PATH_NOT_FOUND && parent != nullptr &&
        parent->listing == Parent::Listing::kNone &&
        ++parent->missingFound == kMissingBeforeListing) {
      List(std::string(ParentOf(folder.path)), *parent);
    }
    return;
  }
  if (open_.size() == maxOpenFolders_) {
    const auto oldest = std::min_element(
        open_.begin(), open_.end(), [](const Folder* a, const Folder* b) { return a->probed < b->probed; });
    posix::kernel.close((*oldest)->descriptor);
    (*oldest)->descriptor = -1;
    *oldest = &folder;
  } else {
    open_.push_back(&folder);
  }
}

DWORD ProbeFolders::Stat(std::u16string_view folderText, const std::string& name,
                         struct stat& status, const std::string** folderPath) {
  Folder& folder = FolderOf(folderText);
  if (folderPath != nullptr) *folderPath = &folder.path;
  if (!folder.named) return ERROR_INVALID_NAME;
  if (folder.openError != ERROR_SUCCESS) return folder.openError;
  if (offer_.valid && offer_.name == name && *offer_.folder == folder.path) {
    offer_.valid = false;
    folder.probed = ++probes_;
    if (offer_.error == ERROR_SUCCESS) status = offer_.status;
    return offer_.error;
  }
  if (folder.probed == 0 && folder.descriptor < 0 && ListedAsMissing(folder)) {
    folder.openError = ERROR_PATH_NOT_FOUND;
    return folder.openError;
  }
  ++probes_;
  const bool comesBack = folder.probed != 0 && probes_ - folder.probed <= kComesBackSoon;
  folder.probed = probes_;
  if (folder.descriptor < 0 && comesBack) {
    Open(folder);
    if (folder.openError != ERROR_SUCCESS) return folder.openError;
  }
  if (folder.descriptor >= 0) {
    if (posix::Uninterrupted(posix::kernel.fstatat, folder.descriptor, name.c_str(), &status, 0) == 0) {
      return ERROR_SUCCESS;
    }
    return posix::Win32ErrorFromErrno(errno, ERROR_FILE_NOT_FOUND);
  }
  path_.assign(folder.path).append(name);
  if (posix::Uninterrupted(posix::kernel.fstatat, AT_FDCWD, path_.c_str(), &status, 0) == 0) {
    return ERROR_SUCCESS;
  }
  if (errno != ENOENT && errno != ENOTDIR) {
    return posix::Win32ErrorFromErrno(errno, ERROR_FILE_NOT_FOUND);
  }
  // The folder itself may be what is missing (a new import's day folder),
  // or a file: one open tells, and remembers it for its other names.
  Open(folder);
  return folder.openError != ERROR_SUCCESS ? folder.openError : ERROR_FILE_NOT_FOUND;
}

}  // namespace qel::platform
