#include "support/kernel_faults.h"

#include <fcntl.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <type_traits>
#include <utility>

namespace qel::test {

namespace {

using posix::KernelCalls;

KernelFaults::Decide decision;
// Listings read ahead make calls from a thread of their own.
std::atomic<long> callCount{0};
// The table the hooks pass calls on to: the one installed when the
// KernelFaults was made.
const KernelCalls* beneath = &posix::realKernelCalls();

// Name and kind of each hooked entry, set as it is installed.
template <auto member>
const char* entryName = nullptr;
template <auto member>
bool entryReleases = false;  // its failure still releases what it was given

// The caller sees failure as the C library reports it: a null pointer from opendir or readdir, -1
// from calls that return a number. For readdir, errno alone tells this from the end of a listing.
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
  // The count rises before the decision sees it, so the first call is number 1. The decision can
  // run on several threads, so what it captures must allow that.
  const int error = decision ? decision(entryName<member>, ++callCount) : (++callCount, 0);
  if (error == 0) return (beneath->*member)(args...);
  if (entryReleases<member>) (beneath->*member)(args...);
  // errno is set last because the real release above may change it.
  return Failure<Result>(error);
}

// The unnamed parameter serves only to deduce the result and argument types; the template argument
// gives each entry its own hook, name and flag.
template <auto member, typename Result, typename... Args>
void Hook(Result (*KernelCalls::*)(Args...), const char* name, bool releases) {
  entryName<member> = name;
  entryReleases<member> = releases;
  posix::kernel.*member = &Hooked<member, Result, Args...>;
}

#define QEL_HOOK(entry, releases) Hook<&KernelCalls::entry>(&KernelCalls::entry, #entry, releases)

// An entry not listed here is neither counted nor failed.
void HookAll() {
  QEL_HOOK(openat, false);
  QEL_HOOK(close, true);
  QEL_HOOK(fstat, false);
  QEL_HOOK(fstatat, false);
  QEL_HOOK(statx, false);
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
  QEL_HOOK(gettimeofday, false);
  QEL_HOOK(fork, false);
  QEL_HOOK(waitpid, false);
  QEL_HOOK(sched_getaffinity, false);
  QEL_HOOK(fsync, false);
  QEL_HOOK(fstatfs, false);
  QEL_HOOK(fdatasync, false);
  QEL_HOOK(posix_fadvise, false);
}

#undef QEL_HOOK

int OpenatWithoutUnnamedFiles(int folder, const char* path, int flags, mode_t mode) {
  // O_TMPFILE contains the O_DIRECTORY bit, so all its bits are compared; testing for any one
  // would refuse plain folder opens too.
  if ((flags & O_TMPFILE) == O_TMPFILE) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return posix::realKernelCalls().openat(folder, path, flags, mode);
}

std::string refusedName;
int refusedError = 0;

int FstatatRefusingName(int folder, const char* path, struct stat* status, int flags) {
  const char* slash = std::strrchr(path, '/');
  // Only the last component counts: "DCIM/A.JPG" is compared as "A.JPG", with case.
  if (refusedName == (slash != nullptr ? slash + 1 : path)) {
    errno = refusedError;
    return -1;
  }
  return posix::realKernelCalls().fstatat(folder, path, status, flags);
}

}  // namespace

KernelFaults::KernelFaults(Decide decide) : saved_(posix::kernel) {
  beneath = &saved_;
  decision = std::move(decide);
  callCount = 0;
  HookAll();
}

KernelFaults::~KernelFaults() {
  // The table goes back first, so that new calls no longer reach the hooks while their state is
  // reset.
  posix::kernel = saved_;
  beneath = &posix::realKernelCalls();
  decision = nullptr;
}

long KernelFaults::calls() const { return callCount; }

namespace {

int pretendedProcessors = 0;

int PretendedAffinity(pid_t, size_t size, cpu_set_t* set) {
  CPU_ZERO_S(size, set);
  // A count of 4 sets processors 0 to 3.
  for (int cpu = 0; cpu < pretendedProcessors; ++cpu) CPU_SET_S(cpu, size, set);
  return 0;
}

}  // namespace

ProcessorsPretended::ProcessorsPretended(int count) : saved_(posix::kernel.sched_getaffinity) {
  pretendedProcessors = count;
  posix::kernel.sched_getaffinity = PretendedAffinity;
}

ProcessorsPretended::~ProcessorsPretended() { posix::kernel.sched_getaffinity = saved_; }

void RefuseUnnamedFiles(posix::KernelCalls& entries) { entries.openat = OpenatWithoutUnnamedFiles; }

namespace {

int FuseStatfs(int fd, struct statfs* status) {
  const int done = posix::realKernelCalls().fstatfs(fd, status);
  if (done == 0) status->f_type = kFuseMagic;
  return done;
}

int RenameWithoutFlags(int fromFolder, const char* from, int toFolder, const char* to,
                       unsigned int flags) {
  if (flags != 0) {
    errno = EINVAL;
    return -1;
  }
  return posix::realKernelCalls().renameat2(fromFolder, from, toFolder, to, flags);
}

int NoLinks(int, const char*, int, const char*, int) {
  errno = EPERM;
  return -1;
}

}  // namespace

void ActAsFuseFatDrive(posix::KernelCalls& entries) {
  RefuseUnnamedFiles(entries);
  entries.fstatfs = FuseStatfs;
  entries.renameat2 = RenameWithoutFlags;
  entries.linkat = NoLinks;
}

// One name is held at a time; a later call replaces it.
void RefuseExamining(posix::KernelCalls& entries, std::string name, int error) {
  refusedName = std::move(name);
  refusedError = error;
  entries.fstatat = FstatatRefusingName;
}

int PlausibleError(std::string_view call) {
  if (call == "pwrite" || call == "copy_file_range" || call == "mkdirat" || call == "linkat") {
    return ENOSPC;
  }
  if (call == "openat" || call == "renameat" || call == "renameat2" || call == "unlinkat" ||
      call == "fchmod" || call == "flock") {
    return EACCES;
  }
  if (call == "fcntl" || call == "opendir" || call == "fdopendir") return EMFILE;
  if (call == "fork") return EAGAIN;
  if (call == "gettimeofday") return EFAULT;
  return EIO;
}

}  // namespace qel::test
