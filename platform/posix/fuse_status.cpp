#include "platform/posix/fuse_status.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>

#include "platform/posix/kernel_calls.h"

namespace qel::posix {

namespace {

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
  // FUSE drives, as every file system without a block device of its own,
  // have device numbers of major 0: a card on a reader's block device
  // needs no call.
  if (major(device) != 0) return false;
  struct statfs fileSystem;
  if (Uninterrupted(kernel.fstatfs, fd, &fileSystem) != 0) return true;
  return fileSystem.f_type == FUSE_SUPER_MAGIC;
}

int DriverStatus(int fd, struct stat& status) {
  struct statx fresh;
  if (Uninterrupted(kernel.statx, fd, "", AT_EMPTY_PATH | AT_STATX_FORCE_SYNC,
                    unsigned{STATX_BASIC_STATS}, &fresh) != 0) {
    return -1;
  }
  StatusFromStatx(fresh, status);
  return 0;
}

}  // namespace qel::posix
