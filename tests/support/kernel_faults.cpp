#include "support/kernel_faults.h"

#include <fcntl.h>

#include <cerrno>
#include <type_traits>
#include <utility>

namespace qel::test {

namespace {

using posix::KernelCalls;

KernelFaults::Decide decision;
long callCount = 0;

// Name and kind of each hooked entry, set as it is installed.
template <auto member>
const char* entryName = nullptr;
template <auto member>
bool entryReleases = false;  // its failure still releases what it was given

template <typename Result>
Result Failure(int error) {
  errno = error;
  if constexpr (std::is_pointer_v<Result>) {
    return nullptr;
  } else {
    return static_cast<Result>(-1);
  }
}

template <auto member, typename Result, typename... Args>
Result Hooked(Args... args) {
  const int error = decision ? decision(entryName<member>, ++callCount) : (++callCount, 0);
  if (error == 0) return (posix::realKernelCalls().*member)(args...);
  if (entryReleases<member>) (posix::realKernelCalls().*member)(args...);
  return Failure<Result>(error);
}

template <auto member, typename Result, typename... Args>
void Hook(Result (*KernelCalls::*)(Args...), const char* name, bool releases) {
  entryName<member> = name;
  entryReleases<member> = releases;
  posix::kernel.*member = &Hooked<member, Result, Args...>;
}

#define QEL_HOOK(entry, releases) Hook<&KernelCalls::entry>(&KernelCalls::entry, #entry, releases)

void HookAll() {
  QEL_HOOK(openat, false);
  QEL_HOOK(close, true);
  QEL_HOOK(fstat, false);
  QEL_HOOK(fstatat, false);
  QEL_HOOK(fcntl, false);
  QEL_HOOK(flock, false);
  QEL_HOOK(pread, false);
  QEL_HOOK(pwrite, false);
  QEL_HOOK(copy_file_range, false);
  QEL_HOOK(sync_file_range, false);
  QEL_HOOK(syncfs, false);
  QEL_HOOK(fchmod, false);
  QEL_HOOK(futimens, false);
  QEL_HOOK(renameat, false);
  QEL_HOOK(renameat2, false);
  QEL_HOOK(linkat, false);
  QEL_HOOK(unlinkat, false);
  QEL_HOOK(mkdirat, false);
  QEL_HOOK(opendir, false);
  QEL_HOOK(fdopendir, false);
  QEL_HOOK(readdir, false);
  QEL_HOOK(closedir, true);
  QEL_HOOK(statfs, false);
  QEL_HOOK(statvfs, false);
  QEL_HOOK(fdatasync, false);
  QEL_HOOK(posix_fadvise, false);
}

#undef QEL_HOOK

int OpenatWithoutUnnamedFiles(int folder, const char* path, int flags, mode_t mode) {
  if ((flags & O_TMPFILE) == O_TMPFILE) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return posix::realKernelCalls().openat(folder, path, flags, mode);
}

}  // namespace

KernelFaults::KernelFaults(Decide decide) : saved_(posix::kernel) {
  decision = std::move(decide);
  callCount = 0;
  HookAll();
}

KernelFaults::~KernelFaults() {
  posix::kernel = saved_;
  decision = nullptr;
}

long KernelFaults::calls() const { return callCount; }

void RefuseUnnamedFiles(posix::KernelCalls& entries) { entries.openat = OpenatWithoutUnnamedFiles; }

int PlausibleError(std::string_view call) {
  if (call == "pwrite" || call == "copy_file_range" || call == "mkdirat" || call == "linkat") {
    return ENOSPC;
  }
  if (call == "openat" || call == "renameat" || call == "renameat2" || call == "unlinkat" ||
      call == "fchmod" || call == "flock") {
    return EACCES;
  }
  if (call == "fcntl" || call == "opendir" || call == "fdopendir") return EMFILE;
  return EIO;
}

}  // namespace qel::test
