/*
 * Fills a file's find record afresh once its folder's abandoned renames are repaired; the answer
 * is false where any step fails.
 */
#include "platform/killed_renames.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <string>

#include "platform/posix/copy/destination_entry.h"
#include "platform/posix/copy/rename_journal.h"
#include "platform/posix/copy/request_pairs.h"
#include "platform/posix/find_record.h"
#include "platform/posix/kernel_calls.h"
#include "platform/posix/unique_fd.h"

namespace qel::platform {

bool DateKilledRenames(const WString& destination, WIN32_FIND_DATAW& existing) {
  std::string folderPath;
  std::string name;
  posix::SplitFolderAndName(posix::LinuxPath(destination), folderPath, name);
  // O_PATH needs no read permission on the folder, and is enough as the base of the lookup below.
  const posix::UniqueFd folder(posix::Uninterrupted(posix::kernel.openat, AT_FDCWD,
                                                    folderPath.c_str(),
                                                    O_PATH | O_DIRECTORY | O_CLOEXEC, mode_t{0}));
  struct stat status;
  // The repair comes first, so that the status read next shows the file as the repair left it. A
  // symbolic link is looked at itself, not followed.
  return folder.valid() && posix::RepairAbandonedRenames(folder.get()) &&
         posix::Uninterrupted(posix::kernel.fstatat, folder.get(), name.c_str(), &status,
                              AT_SYMLINK_NOFOLLOW) == 0 &&
         posix::FillRecord(name, status, existing);
}

}  // namespace qel::platform
