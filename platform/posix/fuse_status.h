// The status of files on FUSE drives as their driver holds it now.
//
// The kernel keeps a FUSE file's status for the driver's attribute time (a
// second unless the mount says otherwise), and meanwhile changes it on its
// own: a read that ends before the file's size makes the point where it
// ended the size. A damaged card file opened again within that time would
// seem to end there, and its readable part would be copied as the whole
// file. A copy from a FUSE drive therefore takes the size the driver gives
// for the open file (statx with AT_STATX_FORCE_SYNC); from any other, the
// kernel's status is the drive's own. Listings keep the kernel's: a copy
// holds a file to the larger of its listed and opened sizes, so one size
// from the driver is enough, and a collection that finds its files
// already imported asks the driver nothing more.
//
// A file on a drive with a block device of its own (a card in a reader)
// is known to be on no FUSE drive by its device number alone, with no call.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

namespace qel::posix {

// Whether `device`, the drive that holds the open file or folder `fd`, is
// a FUSE drive; also where its file system cannot be told, as asking its
// driver costs only time. Any thread.
bool OnFuseDrive(int fd, dev_t device);

// As fstat(fd, &status), with the status the driver gives at this moment.
int DriverStatus(int fd, struct stat& status);

}  // namespace qel::posix
