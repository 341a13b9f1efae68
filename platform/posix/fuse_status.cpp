#include "platform/posix/fuse_status.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <mutex>

#include "platform/posix/kernel_calls.h"

namespace qel::posix {

namespace {

using Clock = std::chrono::steady_clock;

constexpr Clock::duration kRemembered = std::chrono::seconds(1);

struct KnownDrive {
  dev_t device = 0;
  bool fuse = false;
  Clock::time_point asked;
};

// The drives asked about last: a run reads one card, and a fixed room
// needs no allocation on the way to each file.
struct KnownDrives {
  std::mutex mutex;
  std::array<KnownDrive, 8> drives;
  std::size_t next = 0;  // the entry a drive not yet known takes
};

KnownDrives& known() {
  static KnownDrives drives;
  return drives;
}

bool Remembered(dev_t device, Clock::time_point now, bool& fuse) {
  KnownDrives& all = known();
  const std::lock_guard<std::mutex> lock(all.mutex);
  for (const KnownDrive& drive : all.drives) {
    if (drive.device == device && drive.asked != Clock::time_point{} &&
        now - drive.asked < kRemembered) {
      fuse = drive.fuse;
      return true;
    }
  }
  return false;
}

void Remember(dev_t device, Clock::time_point now, bool fuse) {
  KnownDrives& all = known();
  const std::lock_guard<std::mutex> lock(all.mutex);
  KnownDrive* slot = nullptr;
  for (KnownDrive& drive : all.drives) {
    if (drive.device == device) slot = &drive;
  }
  if (slot == nullptr) {
    slot = &all.drives[all.next];
    all.next = (all.next + 1) % all.drives.size();
  }
  *slot = {device, fuse, now};
}

void StatusFromStatx(const struct statx& fresh, struct stat& status) {
  status = {};
  status.st_dev = makedev(fresh.stx_dev_major, fresh.stx_dev_minor);
  status.st_ino = fresh.stx_ino;
  status.st_mode = fresh.stx_mode;
  status.st_nlink = fresh.stx_nlink;
  status.st_uid = fresh.stx_uid;
  status.st_gid = fresh.stx_gid;
  status.st_rdev = makedev(fresh.stx_rdev_major, fresh.stx_rdev_minor);
  status.st_size = static_cast<off_t>(fresh.stx_size);
  status.st_blksize = static_cast<blksize_t>(fresh.stx_blksize);
  status.st_blocks = static_cast<blkcnt_t>(fresh.stx_blocks);
  status.st_atim = {fresh.stx_atime.tv_sec, fresh.stx_atime.tv_nsec};
  status.st_mtim = {fresh.stx_mtime.tv_sec, fresh.stx_mtime.tv_nsec};
  status.st_ctim = {fresh.stx_ctime.tv_sec, fresh.stx_ctime.tv_nsec};
}

}  // namespace

bool OnFuseDrive(int fd, dev_t device) {
  const Clock::time_point now = Clock::now();
  bool fuse = false;
  if (Remembered(device, now, fuse)) return fuse;
  struct statfs fileSystem;
  if (Uninterrupted(kernel.fstatfs, fd, &fileSystem) != 0) return true;
  fuse = fileSystem.f_type == FUSE_SUPER_MAGIC;
  Remember(device, now, fuse);
  return fuse;
}

int DriverStatusAt(int folder, const char* path, int flags, struct stat& status) {
  struct statx fresh;
  if (Uninterrupted(kernel.statx, folder, path, flags | AT_STATX_FORCE_SYNC,
                    unsigned{STATX_BASIC_STATS}, &fresh) != 0) {
    return -1;
  }
  StatusFromStatx(fresh, status);
  return 0;
}

}  // namespace qel::posix
