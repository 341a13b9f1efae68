#include "platform/posix/copy/part_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/random.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/posix/kernel_calls.h"
#include "platform/posix/win32_errors.h"

namespace qel::posix {

namespace {

constexpr std::string_view kPartPrefix = ".~qel-";
constexpr std::string_view kPartSuffix = ".part";

// Random names collide only by chance; this many collisions in a row mean
// something else is taking them.
constexpr int kCreateTries = 16;

// FAT keeps last-write times in steps of two seconds, the coarsest of the
// file systems a destination may have; a time further off was not kept.
constexpr time_t kCoarsestTimeStep = 2;

// Answers of an O_TMPFILE open that only say the file system (or the
// kernel) cannot make unnamed files.
bool UnnamedUnsupported(int error) {
  return error == EOPNOTSUPP || error == EISDIR || error == EINVAL || error == ENOSYS;
}

// File systems without Unix permissions (FAT, exFAT, some network shares)
// refuse a mode change, fusefat with ENOSYS; the copy itself is still good.
bool ModeUnsupported(int error) {
  return error == EPERM || error == EOPNOTSUPP || error == ENOSYS;
}

// A placeholder's times: before any card file's, so that every overwrite
// mode replaces one that a killed copy left. FAT and exFAT hold nothing
// before 1980 (fusefat turns the Unix epoch into 2098), and fusefat writes
// local time, so it is the second of January 1980, early in every zone;
// anything before the third counts as a placeholder's.
constexpr time_t kSecondOfJanuary1980 = 315619200;
constexpr timespec kPlaceholderTimes[2] = {{kSecondOfJanuary1980, 0}, {kSecondOfJanuary1980, 0}};
constexpr time_t kPlaceholdersBefore = kSecondOfJanuary1980 + 86400;

bool IsPartName(std::string_view name) {
  return name.size() > kPartPrefix.size() + kPartSuffix.size() &&
         name.substr(0, kPartPrefix.size()) == kPartPrefix &&
         name.substr(name.size() - kPartSuffix.size()) == kPartSuffix;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::uint64_t RandomTag() {
  std::uint64_t tag;
  if (getrandom(&tag, sizeof tag, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof tag)) return tag;
  // No entropy yet (early boot): the exclusive create still keeps names apart.
  static std::atomic<std::uint64_t> counter{0};
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return (static_cast<std::uint64_t>(now.tv_nsec) << 20) ^ static_cast<std::uint64_t>(getpid()) ^
         (++counter << 44);
}

std::string TemporaryName() {
  static const char kHex[] = "0123456789abcdef";
  std::string name(kPartPrefix);
  const std::uint64_t tag = RandomTag();
  for (int shift = 60; shift >= 0; shift -= 4) name.push_back(kHex[(tag >> shift) & 0xF]);
  return name.append(kPartSuffix);
}

// Whether linking an open file through /proc is the way that works here:
// set once the kernel refused AT_EMPTY_PATH, as kernels before 6.10 do to
// unprivileged processes, so that they do not pay a refused call per file.
std::atomic<bool> linkThroughProc{false};

bool LinkedThroughProc(int fd, int folder, const char* to) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  return Uninterrupted(kernel.linkat, AT_FDCWD, self.c_str(), folder, to, AT_SYMLINK_FOLLOW) == 0;
}

bool LinkedByDescriptor(int fd, int folder, const char* to) {
  return Uninterrupted(kernel.linkat, fd, "", folder, to, AT_EMPTY_PATH) == 0;
}

// Links the open unnamed file `fd` as `to` in `folder`; never replaces.
// AT_EMPTY_PATH spares the path walk through /proc, which any user may
// take and which is the only way for unprivileged processes before Linux
// 6.10. Either way answers ENOENT where it is not available (refused, or
// no /proc); the other is tried then, and remembered if it serves.
DWORD LinkOpenFile(int fd, int folder, const char* to) {
  const bool procFirst = linkThroughProc.load(std::memory_order_relaxed);
  if (procFirst ? LinkedThroughProc(fd, folder, to) : LinkedByDescriptor(fd, folder, to)) {
    return ERROR_SUCCESS;
  }
  if (errno != ENOENT) return DestinationError(errno);
  if (!(procFirst ? LinkedByDescriptor(fd, folder, to) : LinkedThroughProc(fd, folder, to))) {
    return DestinationError(errno);
  }
  linkThroughProc.store(!procFirst, std::memory_order_relaxed);
  return ERROR_SUCCESS;
}

DWORD Rename(int folder, const char* from, const char* to) {
  if (Uninterrupted(kernel.renameat, folder, from, folder, to) == 0) return ERROR_SUCCESS;
  return DestinationError(errno);
}

// Locks the new file `fd` for as long as it is open, so that no other
// transfer takes it for abandoned. False when another transfer holds it
// already. A file system that cannot lock still takes the copy: its
// temporary files are then never taken for abandoned ones.
bool Lock(int fd) {
  return Uninterrupted(kernel.flock, fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK;
}

// Renames `from` over `to` after taking `to` with an exclusive create, so
// that nobody else's file can be there to be replaced. The placeholder has
// no data and the earliest time, and is locked while it stands: one that a
// killed copy left is removed as abandoned (RemoveAbandonedTemporaries) or
// replaced in every overwrite mode, never taken for a finished copy.
DWORD PlaceOverPlaceholder(int folder, const char* from, const char* to) {
  UniqueFd placeholder(Uninterrupted(kernel.openat, folder, to,
                                     O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY,
                                     mode_t{0600}));
  if (!placeholder.valid()) return DestinationError(errno);
  // Locked by another transfer between its creation and the lock: that
  // one replaces it as a killed copy's (PutInPlaceOfEmpty).
  if (!Lock(placeholder.get())) return ERROR_ALREADY_EXISTS;
  DWORD error = ERROR_SUCCESS;
  if (Uninterrupted(kernel.futimens, placeholder.get(), kPlaceholderTimes) != 0) {
    error = DestinationError(errno);
  } else {
    error = Rename(folder, from, to);
  }
  if (error != ERROR_SUCCESS && NameIsFile(folder, to, placeholder.get())) {
    Uninterrupted(kernel.unlinkat, folder, to, 0);
  }
  return error;
}

// Renames without replacing on file systems whose rename cannot refuse an
// existing name: a hard link can, and where there is none either (FAT and
// exFAT through FUSE), a placeholder does.
DWORD PlaceByLink(int folder, const char* from, const char* to) {
  if (Uninterrupted(kernel.linkat, folder, from, folder, to, 0) == 0) {
    Uninterrupted(kernel.unlinkat, folder, from, 0);
    return ERROR_SUCCESS;
  }
  if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) return DestinationError(errno);
  return PlaceOverPlaceholder(folder, from, to);
}

DWORD PlaceWithoutReplacing(int folder, const char* from, const char* to) {
  if (Uninterrupted(kernel.renameat2, folder, from, folder, to, unsigned{RENAME_NOREPLACE}) == 0) {
    return ERROR_SUCCESS;
  }
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return DestinationError(errno);
  return PlaceByLink(folder, from, to);
}

bool CloseTo(const timespec& a, const timespec& b) {
  const time_t seconds = a.tv_sec > b.tv_sec ? a.tv_sec - b.tv_sec : b.tv_sec - a.tv_sec;
  return seconds < kCoarsestTimeStep;
}

// What a leftover entry must be to be removed.
using Leftover = bool (*)(const struct stat& status);

bool AnyFile(const struct stat&) { return true; }

bool IsPlaceholder(const struct stat& status) {
  return status.st_size == 0 && status.st_mtim.tv_sec < kPlaceholdersBefore;
}

// Removes `name` from `folder` if it is a regular file that nobody holds
// and `leftover` takes for one. True when it was removed.
bool RemoveIfAbandoned(int folder, const std::string& name, Leftover leftover) {
  // Only a file is opened: opening a device can have effects of its own.
  struct stat status;
  if (Uninterrupted(kernel.fstatat, folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISREG(status.st_mode) || !leftover(status)) {
    return false;
  }
  // Read-write: network file systems lock exclusively only what is open
  // for writing.
  UniqueFd part(Uninterrupted(kernel.openat, folder, name.c_str(),
                              O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode_t{0}));
  if (!part.valid()) return false;
  // Held by a running copy, or not lockable here: it stays.
  if (Uninterrupted(kernel.flock, part.get(), LOCK_EX | LOCK_NB) != 0) return false;
  // Still the same file, and still a leftover now that nobody can change it.
  if (!NameIsFile(folder, name, part.get()) || Uninterrupted(kernel.fstat, part.get(), &status) != 0 ||
      !leftover(status)) {
    return false;
  }
  return Uninterrupted(kernel.unlinkat, folder, name.c_str(), 0) == 0;
}

bool IsNow(const timespec& time) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return CloseTo(time, now);
}

}  // namespace

bool NameIsFile(int folder, const std::string& name, int fd) {
  struct stat named;
  struct stat opened;
  return Uninterrupted(kernel.fstatat, folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         Uninterrupted(kernel.fstat, fd, &opened) == 0 && SameFile(named, opened);
}

PartFile::~PartFile() {
  if (!name_.empty() && !placed_) Uninterrupted(kernel.unlinkat, folder_, name_.c_str(), 0);
}

DWORD PartFile::Create(bool replacing, mode_t sourceMode) {
  // With the card file's permission bits, which the kernel reduces by the
  // umask (or a default ACL) as for any new file, so that the copy gets
  // what cp gives it; write for the owner is kept until Finish, as cleaning
  // up a killed copy's file needs it. A file without a name is reached
  // only through this process, and has its final mode before it gets one.
  const mode_t mode = (sourceMode & 0777) | S_IWUSR;
  if (!replacing) {
    file_.Reset(
        Uninterrupted(kernel.openat, folder_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
    if (!file_.valid() && !UnnamedUnsupported(errno)) return DestinationError(errno);
  }
  if (!file_.valid()) {
    if (const DWORD error = CreateNamed(mode)) return error;
  }
  holder_.Reset(Uninterrupted(kernel.fcntl, file_.get(), F_DUPFD_CLOEXEC, 0));
  return holder_.valid() ? ERROR_SUCCESS : DestinationError(errno);
}

DWORD PartFile::CreateNamed(mode_t mode) {
  for (int attempt = 0; attempt < kCreateTries; ++attempt) {
    std::string name = TemporaryName();
    UniqueFd file(Uninterrupted(kernel.openat, folder_, name.c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode));
    if (!file.valid()) {
      if (errno == EEXIST) continue;
      return DestinationError(errno);
    }
    // Taken for abandoned by another transfer between its creation and the
    // lock: that one removes it.
    if (!Lock(file.get()) || !NameIsFile(folder_, name, file.get())) continue;
    file_ = std::move(file);
    name_ = std::move(name);
    return ERROR_SUCCESS;
  }
  return ERROR_GEN_FAILURE;
}

DWORD PartFile::Finish(const struct stat& source) {
  // Some file systems (NFS) only report a failed write when the file is
  // closed, and some drivers stamp the time of writing cached data back
  // then; so mode and times are set after it, through the holder, which
  // keeps the file open and locked.
  if (file_.Close() != 0 && errno != EINTR) return DestinationError(errno);
  struct stat written;
  if (Uninterrupted(kernel.fstat, holder_.get(), &written) != 0) return DestinationError(errno);
  device_ = written.st_dev;
  size_ = written.st_size;
  if (const DWORD error = SetMode(source, written)) return error;
  return SetTimes(source, written);
}

DWORD PartFile::SetMode(const struct stat& source, const struct stat& written) {
  // The mode it was made with, less the owner's write where the card file
  // has none. Permission bits only: set-user-ID and the like from a card
  // are not carried over.
  const mode_t mode = written.st_mode & 0777 & (source.st_mode | ~mode_t{S_IWUSR});
  if ((written.st_mode & 07777) == mode) return ERROR_SUCCESS;
  if (Uninterrupted(kernel.fchmod, holder_.get(), mode) != 0 && !ModeUnsupported(errno)) {
    return DestinationError(errno);
  }
  return ERROR_SUCCESS;
}

DWORD PartFile::SetTimes(const struct stat& source, const struct stat& before) {
  struct stat after;
  // Both times: some drivers (exFAT over FUSE) ignore the last-write time
  // when the access time is left out.
  times_[0] = source.st_atim;
  times_[1] = source.st_mtim;
  if (Uninterrupted(kernel.futimens, holder_.get(), times_) != 0) return DestinationError(errno);
  if (Uninterrupted(kernel.fstat, holder_.get(), &after) != 0) return DestinationError(errno);
  // Kept, to the step of the file system; or at least changed: rounded, or
  // moved into the range of times the file system can hold. Unchanged, it
  // was ignored.
  const bool kept = CloseTo(after.st_mtim, source.st_mtim) ||
                    after.st_mtim.tv_sec != before.st_mtim.tv_sec ||
                    after.st_mtim.tv_nsec != before.st_mtim.tv_nsec;
  return kept ? ERROR_SUCCESS : ERROR_NOT_SUPPORTED;
}

DWORD PartFile::Flush() {
  return Uninterrupted(kernel.fsync, holder_.get()) == 0 ? ERROR_SUCCESS : DestinationError(errno);
}

DWORD PartFile::PutInPlace(const std::string& name, bool replace) {
  if (name_.empty() && !replace) {
    const DWORD error = LinkOpenFile(holder_.get(), folder_, name.c_str());
    placed_ = error == ERROR_SUCCESS;
    return error;
  }
  // Only a rename replaces, and only a file with a name can be renamed.
  if (name_.empty()) {
    if (const DWORD error = NameUnnamed()) return error;
  }
  const JournaledRename journaled = Journaled(name);
  RecordRename(journaled);
  const DWORD error = replace ? Rename(folder_, name_.c_str(), name.c_str())
                              : PlaceWithoutReplacing(folder_, name_.c_str(), name.c_str());
  if (error != ERROR_SUCCESS) {
    RecordRenameUndone(journaled);
    return error;
  }
  placed_ = true;
  return KeepTimesAfterRename(name);
}

JournaledRename PartFile::Journaled(const std::string& name) const {
  return JournaledRename{folder_, folderPath_, device_, name_, name, size_, times_};
}

DWORD PartFile::PutInPlaceOfEmpty(const std::string& name) {
  UniqueFd empty(Uninterrupted(kernel.openat, folder_, name.c_str(),
                               O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode_t{0}));
  // Gone meanwhile: the name is free. Not to be opened (not ours to
  // write): it stays, as a taken name does.
  if (!empty.valid()) return errno == ENOENT ? PutInPlace(name, false) : ERROR_ALREADY_EXISTS;
  struct stat status;
  if (!Lock(empty.get()) || !NameIsFile(folder_, name, empty.get()) ||
      Uninterrupted(kernel.fstat, empty.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
      status.st_size != 0) {
    return ERROR_ALREADY_EXISTS;
  }
  return PutInPlace(name, true);
}

void PartFile::Withdraw(const std::string& name) {
  if (placed_ && NameIsFile(folder_, name, holder_.get())) {
    Uninterrupted(kernel.unlinkat, folder_, name.c_str(), 0);
    if (!name_.empty()) RecordRenameUndone(Journaled(name));
  }
}

DWORD PartFile::KeepTimesAfterRename(const std::string& name) {
  // fusefat gives a renamed file the time of the rename: then they are
  // given again. A copy whose times are lost must not keep the name. A
  // card file dated at the moment of the rename tells nothing of the drive.
  struct stat renamed;
  if (Uninterrupted(kernel.fstat, holder_.get(), &renamed) == 0) {
    const bool kept = CloseTo(renamed.st_mtim, times_[1]);
    if (!kept || !IsNow(times_[1])) LearnRenameKeepsTimes(device_, kept);
    if (kept) return ERROR_SUCCESS;
  }
  if (Uninterrupted(kernel.futimens, holder_.get(), times_) == 0) return ERROR_SUCCESS;
  const DWORD error = DestinationError(errno);
  if (NameIsFile(folder_, name, holder_.get())) Uninterrupted(kernel.unlinkat, folder_, name.c_str(), 0);
  return error;
}

DWORD PartFile::NameUnnamed() {
  // Locked before the name appears, so that no other transfer takes it
  // for abandoned. Only this transfer has the unnamed file open, so
  // nobody else holds it.
  Lock(holder_.get());
  for (int attempt = 0; attempt < kCreateTries; ++attempt) {
    std::string name = TemporaryName();
    const DWORD error = LinkOpenFile(holder_.get(), folder_, name.c_str());
    if (error == ERROR_ALREADY_EXISTS) continue;
    if (error != ERROR_SUCCESS) return error;
    name_ = std::move(name);
    return ERROR_SUCCESS;
  }
  return ERROR_GEN_FAILURE;
}

void RemoveAbandonedTemporaries(int folder) {
  // A listing of its own, so that the folder's descriptor keeps its offset.
  const int listing =
      Uninterrupted(kernel.openat, folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, mode_t{0});
  if (listing < 0) return;
  const auto closeListing = [](DIR* dir) { kernel.closedir(dir); };
  // Closed also where memory runs out on the way.
  const std::unique_ptr<DIR, decltype(closeListing)> dir(kernel.fdopendir(listing), closeListing);
  if (!dir) {
    kernel.close(listing);
    return;
  }
  std::vector<std::string> parts;
  std::vector<std::string> others;  // the files that might be placeholders
  bool journal = false;
  while (const dirent* entry = kernel.readdir(dir.get())) {
    if (IsRenameJournalName(entry->d_name)) {
      journal = true;
    } else if (IsPartName(entry->d_name)) {
      parts.emplace_back(entry->d_name);
    } else if (entry->d_type == DT_REG || entry->d_type == DT_UNKNOWN) {
      others.emplace_back(entry->d_name);
    }
  }
  // First: the journal tells a renamed copy from what was there before
  // by its temporary file.
  if (journal) RepairAbandonedRenames(folder);
  bool anyAbandoned = false;
  for (const std::string& name : parts) anyAbandoned |= RemoveIfAbandoned(folder, name, AnyFile);
  // A placeholder outlives its copy only where that copy was killed, which
  // left its temporary file too: only then are the folder's files examined.
  if (!anyAbandoned) return;
  for (const std::string& name : others) RemoveIfAbandoned(folder, name, IsPlaceholder);
}

}  // namespace qel::posix
