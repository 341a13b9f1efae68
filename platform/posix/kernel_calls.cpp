/*
 * Fills the table of real kernel functions and the changeable copy that the layer calls through.
 * Small wrappers adapt functions whose signature or way of reporting errors differs from the
 * table's; none repeats an interrupted call, which is left to Uninterrupted.
 */
#include "platform/posix/kernel_calls.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace qel::posix {

namespace {

// Fixed-argument forms of the variadic and the 64-bit-offset calls.
int OpenAt(int folder, const char* path, int flags, mode_t mode) {
  return ::openat(folder, path, flags, mode);
}
// Only commands with an int argument, or none, fit; those that take a pointer, such as F_SETLK, do
// not.
int Fcntl(int fd, int command, int argument) { return ::fcntl(fd, command, argument); }
ssize_t CopyFileRange(int in, off_t* inOffset, int out, off_t* outOffset, size_t size,
                      unsigned int flags) {
  return ::copy_file_range(in, inOffset, out, outOffset, size, flags);
}
int SyncFileRange(int fd, off_t offset, off_t size, unsigned int flags) {
  return ::sync_file_range(fd, offset, size, flags);
}
int KernelGetTimeOfDay(struct timeval* now, struct timezone* zone) {
  return static_cast<int>(::syscall(SYS_gettimeofday, now, zone));
}

int PosixFadvise(int fd, off_t offset, off_t size, int advice) {
  // posix_fadvise returns the error number itself, while Uninterrupted looks for -1 and errno.
  const int error = ::posix_fadvise(fd, offset, size, advice);
  if (error == 0) return 0;
  errno = error;
  return -1;
}

// Matched to the members by position alone: swapping two of one signature, such as fsync and
// fdatasync, would still compile.
const KernelCalls kRealCalls = {
    OpenAt,     ::close,     ::fstat,       ::fstatat,     ::statx,    Fcntl,      ::flock,
    ::pread,    ::pwrite,    CopyFileRange, SyncFileRange, ::syncfs,   ::fchmod,
    ::futimens, ::renameat,  ::renameat2,   ::linkat,      ::unlinkat, ::mkdirat,
    ::opendir,  ::fdopendir, ::readdir,     ::closedir,    ::statfs,   ::statvfs,
    KernelGetTimeOfDay,      ::fork,        ::waitpid,     ::sched_getaffinity,
    ::fsync,    ::fstatfs,
    ::fdatasync, PosixFadvise,
};

}  // namespace

KernelCalls kernel = kRealCalls;

const KernelCalls& realKernelCalls() { return kRealCalls; }

}  // namespace qel::posix
