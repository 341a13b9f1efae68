#include "platform/posix/copy/read_back.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <utility>

#include "platform/posix/kernel_calls.h"
#include "platform/posix/unique_fd.h"
#include "platform/posix/win32_errors.h"

namespace qel::posix {

namespace {

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Blocking reads: some FUSE drivers answer a non-blocking one with EAGAIN.
constexpr int kReadFlags = O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;

// The same, the file read through `copy`: opened here unless ReadAhead
// opened it.
Stored ReadStored(const CopyTarget& target, const ContentHash& hash, std::vector<char>& buffer,
                  UniqueFd& copy) {
  ContentHash stored{};
  std::uint64_t bytes = 0;
  bool read;
  if (copy.valid()) {
    read = HashDropped(copy.get(), buffer, stored, bytes) == ERROR_SUCCESS;
  } else {
    copy.Reset(Uninterrupted(kernel.openat, target.folder, target.name.c_str(), kReadFlags,
                             mode_t{0}));
    read = copy.valid() && HashAsStored(copy.get(), buffer, stored, bytes) == ERROR_SUCCESS;
  }
  if (!read) return Stored::kUnread;
  return stored == hash ? Stored::kSame : Stored::kOther;
}

// Whether this request's copy at `target`, or the one `copy` has open,
// holds `hash` as the drive reads it; one that does not is removed.
bool MatchesOnDrive(CopyTarget& target, const ContentHash& hash, std::vector<char>& buffer,
                    UniqueFd copy = UniqueFd()) {
  if (ReadStored(target, hash, buffer, copy) == Stored::kSame) return true;
  // Only the copy this request made and read goes: a file that took its
  // name since stays.
  struct stat opened;
  struct stat named;
  const bool ours =
      !copy.valid() ||
      (Uninterrupted(kernel.fstat, copy.get(), &opened) == 0 &&
       Uninterrupted(kernel.fstatat, target.folder, target.name.c_str(), &named,
                     AT_SYMLINK_NOFOLLOW) == 0 &&
       SameFile(opened, named));
  if (ours) Uninterrupted(kernel.unlinkat, target.folder, target.name.c_str(), 0);
  target.placed = false;
  return false;
}

}  // namespace

Stored CompareOnDrive(const CopyTarget& target, const ContentHash& hash,
                      std::vector<char>& buffer) {
  UniqueFd copy;
  return ReadStored(target, hash, buffer, copy);
}

UniqueFd ReadAhead(const CopyTarget& target) {
  UniqueFd copy(Uninterrupted(kernel.openat, AT_FDCWD,
                              (target.folderPath + '/' + target.name).c_str(), kReadFlags,
                              mode_t{0}));
  if (!copy.valid() || DropAsStored(copy.get()) != ERROR_SUCCESS ||
      kernel.posix_fadvise(copy.get(), 0, 0, POSIX_FADV_WILLNEED) != 0) {
    TakeLatestCause();  // dropped: the read-back meets the fault again, with its own
    return UniqueFd();
  }
  return copy;
}

void ReadBack(FileCopy& copy, CopyTarget& target, std::vector<char>& buffer, UniqueFd ahead) {
  if (MatchesOnDrive(target, copy.hash(), buffer, std::move(ahead))) return;
  if (const DWORD error = target.Restart(CopyTarget::Plan::kWrite, copy.card().st_mode)) {
    return target.Fail(error);
  }
  copy.WriteAgain({&target}, buffer);
  if (target.placed && !MatchesOnDrive(target, copy.hash(), buffer)) {
    target.Fail(QEL_ERROR_COPY_DIFFERS);
    target.cause = 0;  // what differs is the copy, whichever call read it
  }
}

}  // namespace qel::posix
