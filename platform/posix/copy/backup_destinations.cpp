/*
 * Works out backup paths by comparing path text alone, without touching the disk, and judges an
 * existing file by its metadata, never its content.
 */
#include "platform/posix/copy/backup_destinations.h"

namespace qel::posix {

namespace {

constexpr time_t kCoarsestTimeStep = 2;

}  // namespace

bool BackupTargets(const std::string& mainTarget, const CopyOptions& options,
                   std::vector<std::string>& targets) {
  targets.clear();
  if (options.backupRoots.empty()) return true;
  const std::string& root = options.mainRoot;
  // "/" ends the root "/" itself; any other root is followed by one.
  const std::size_t start = root == "/" ? 1 : root.size() + 1;
  // With root "/a", start is 3: "/a/b/c" gives "b/c", while "/ab/c" has 'b' where the separator
  // must be and is refused.
  if (mainTarget.size() <= start || mainTarget.compare(0, root.size(), root) != 0 ||
      mainTarget[start - 1] != '/') {
    return false;
  }
  const std::string relative = mainTarget.substr(start);
  for (const std::string& backup : options.backupRoots) {
    targets.push_back(backup == "/" ? "/" + relative : backup + "/" + relative);
  }
  return true;
}

bool HoldsSameFile(const struct stat& existing, const struct stat& card) {
  // Only whole seconds count: 10.0 and 11.9 are one apart and match, 10.9 and 12.0 are two apart
  // and do not.
  const time_t apart = existing.st_mtim.tv_sec > card.st_mtim.tv_sec
                           ? existing.st_mtim.tv_sec - card.st_mtim.tv_sec
                           : card.st_mtim.tv_sec - existing.st_mtim.tv_sec;
  return S_ISREG(existing.st_mode) && existing.st_size == card.st_size && apart < kCoarsestTimeStep;
}

}  // namespace qel::posix
