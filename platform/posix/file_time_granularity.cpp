// GetFileTimeGranularity over statfs, and for FUSE drivers a short-lived
// probe file whose set time is read back.
//
// The kernel's drivers are known by their file-system magic: FAT keeps
// last-write times in two seconds, exFAT in 10 ms, the rest (ext4, xfs,
// btrfs, tmpfs, NTFS) finer than the 100 ns of a FILETIME. A FUSE driver
// may keep anything (exfat-fuse whole seconds, fusefat two seconds,
// ntfs-3g 100 ns), and its mount does not say which driver it is, so it
// is asked by a file: one created, timed and removed in the folder.
#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/file_ticks.h"
#include "platform/posix/kernel_calls.h"
#include "platform/posix/path_names.h"
#include "platform/posix/posix_calls.h"
#include "platform/posix/win32_errors.h"

namespace qel::posix {

namespace {

constexpr ULONGLONG kFinest = 1;
constexpr ULONGLONG kTenMilliseconds = kTicksPerSecond / 100;
constexpr ULONGLONG kOneSecond = kTicksPerSecond;
constexpr ULONGLONG kTwoSeconds = 2 * kTicksPerSecond;

// An odd second and a fraction that is a whole number of 100 ns ticks but
// not of 10 ms: what survives of it tells the precision.
constexpr timespec kProbeTime{1'000'000'001, 123'456'700};

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

ULONGLONG GranularityKept(const timespec& kept) {
  if (kept.tv_sec == kProbeTime.tv_sec && kept.tv_nsec == kProbeTime.tv_nsec) return kFinest;
  if (kept.tv_sec != kProbeTime.tv_sec) return kTwoSeconds;
  return kept.tv_nsec != 0 ? kTenMilliseconds : kOneSecond;
}

constexpr char kProbePrefix[] = ".qelman-time-probe-";

// Removes the probes of processes that are gone, which a kill between a
// probe's creation and its removal leaves.
void RemoveAbandonedProbes(const std::string& folder) {
  DIR* dir = kernel.opendir(folder.c_str());
  if (dir == nullptr) return;
  const std::size_t prefix = sizeof kProbePrefix - 1;
  while (const dirent* entry = kernel.readdir(dir)) {
    if (std::strncmp(entry->d_name, kProbePrefix, prefix) != 0) continue;
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name + prefix, &end, 10);
    if (end == entry->d_name + prefix || *end != '\0' || pid <= 0) continue;
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    Uninterrupted(kernel.unlinkat, dirfd(dir), entry->d_name, 0);
  }
  kernel.closedir(dir);
}

// Creates a probe file in `folder`, sets its last-write time, reads back
// what the driver kept and removes it. FALSE when the folder takes no file
// or the time cannot be set or read, with the error.
BOOL ProbeGranularity(const std::string& folder, ULONGLONG& ticks) {
  RemoveAbandonedProbes(folder);
  const std::string name = folder + "/" + kProbePrefix + std::to_string(getpid());
  const int fd = Uninterrupted(kernel.openat, AT_FDCWD, name.c_str(),
                               O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, mode_t{0600});
  if (fd < 0) return Fail(Win32ErrorFromErrno(errno, ERROR_ACCESS_DENIED));
  const timespec times[2] = {kProbeTime, kProbeTime};
  struct stat status;
  const bool read = Uninterrupted(kernel.futimens, fd, times) == 0 &&
                    Uninterrupted(kernel.fstat, fd, &status) == 0;
  const DWORD error = read ? 0 : Win32ErrorFromErrno(errno, ERROR_ACCESS_DENIED);
  kernel.close(fd);
  Uninterrupted(kernel.unlinkat, AT_FDCWD, name.c_str(), 0);
  if (!read) return Fail(error);
  ticks = GranularityKept(status.st_mtim);
  return TRUE;
}

}  // namespace

BOOL GetFileTimeGranularity(LPCWSTR folderPath, ULONGLONG* ticks) {
  if (folderPath == nullptr || ticks == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  std::string folder;
  if (!PathToPosix(folderPath, folder)) return Fail(ERROR_INVALID_NAME);
  struct statfs fs;
  if (Uninterrupted(kernel.statfs, folder.c_str(), &fs) != 0) {
    return Fail(Win32ErrorFromErrno(errno, ERROR_PATH_NOT_FOUND));
  }
  switch (static_cast<unsigned long>(fs.f_type)) {
    case MSDOS_SUPER_MAGIC: *ticks = kTwoSeconds; return TRUE;
    case EXFAT_SUPER_MAGIC: *ticks = kTenMilliseconds; return TRUE;
    case FUSE_SUPER_MAGIC: return ProbeGranularity(folder, *ticks);
    default: *ticks = kFinest; return TRUE;
  }
}

}  // namespace qel::posix
