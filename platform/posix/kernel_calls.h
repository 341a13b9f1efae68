// The Linux layer's own road to the kernel.
//
// Below the Win32 calls it implements, the Linux layer makes its own
// system calls; each goes through the table `kernel`. Its entries have the
// POSIX signatures and answers (-1 or null with errno set), so a test can
// replace one to make it fail with a chosen errno, return short or be
// interrupted, and restore the table afterwards. Code of the layer never
// names one of these functions directly. Made directly are only the
// clock's reads (clock_gettime of CLOCK_REALTIME, which cannot fail, and
// the C library's date arithmetic) and what the short-lived child of
// ShellExecuteW does (posix_spawnp, then _exit).
#pragma once

#include <dirent.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/time.h>
#include <sys/types.h>
#include <sys/vfs.h>
#include <time.h>

#include <cerrno>
#include <cstddef>

namespace qel::posix {

struct KernelCalls {
  // Opening, examining and closing.
  int (*openat)(int folder, const char* path, int flags, mode_t mode);
  int (*close)(int fd);
  int (*fstat)(int fd, struct stat* status);
  int (*fstatat)(int folder, const char* path, struct stat* status, int flags);
  int (*statx)(int folder, const char* path, int flags, unsigned int mask, struct statx* status);
  int (*fcntl)(int fd, int command, int argument);
  int (*flock)(int fd, int operation);

  // Data.
  ssize_t (*pread)(int fd, void* buffer, size_t size, off_t offset);
  ssize_t (*pwrite)(int fd, const void* buffer, size_t size, off_t offset);
  ssize_t (*copy_file_range)(int in, off_t* inOffset, int out, off_t* outOffset, size_t size,
                             unsigned int flags);
  int (*sync_file_range)(int fd, off_t offset, off_t size, unsigned int flags);
  int (*syncfs)(int fd);

  // Attributes.
  int (*fchmod)(int fd, mode_t mode);
  int (*futimens)(int fd, const struct timespec times[2]);

  // Names.
  int (*renameat)(int fromFolder, const char* from, int toFolder, const char* to);
  int (*renameat2)(int fromFolder, const char* from, int toFolder, const char* to,
                   unsigned int flags);
  int (*linkat)(int fromFolder, const char* from, int toFolder, const char* to, int flags);
  int (*unlinkat)(int folder, const char* path, int flags);
  int (*mkdirat)(int folder, const char* path, mode_t mode);

  // Listing.
  DIR* (*opendir)(const char* path);
  DIR* (*fdopendir)(int fd);
  struct dirent* (*readdir)(DIR* dir);
  int (*closedir)(DIR* dir);

  // File systems.
  int (*statfs)(const char* path, struct statfs* status);
  int (*statvfs)(const char* path, struct statvfs* status);

  // The kernel's own zone, which FAT drivers use (the system call itself:
  // the C library's gettimeofday may report zeros for the zone).
  int (*gettimeofday)(struct timeval* now, struct timezone* zone);

  // Processes: a child, and the processors this process may run on, which
  // set how many threads examine a listing or copy ahead.
  pid_t (*fork)();
  pid_t (*waitpid)(pid_t child, int* status, int options);
  int (*sched_getaffinity)(pid_t process, size_t size, cpu_set_t* set);

  // Durability of single files and folders, and which file system holds one.
  int (*fsync)(int fd);
  int (*fstatfs)(int fd, struct statfs* status);

  // Verification: making one file durable and reading it back from the
  // drive. posix_fadvise too answers -1 with errno set.
  int (*fdatasync)(int fd);
  int (*posix_fadvise)(int fd, off_t offset, off_t size, int advice);
};

// The table the layer calls through. Starts as realKernelCalls().
extern KernelCalls kernel;

// The kernel's own functions, for restoring `kernel` after a test.
const KernelCalls& realKernelCalls();

// Calls `call` again for as long as a signal interrupts it: every call of
// the table but close, whose descriptor is gone whatever it answers.
template <typename Call, typename... Args>
auto Uninterrupted(Call call, Args... args) {
  for (;;) {
    const auto result = call(args...);
    if (result != -1 || errno != EINTR) return result;
  }
}

}  // namespace qel::posix
