#include "platform/posix/copy/copy_options.h"

#include <string_view>

#include "platform/posix/copy/imported_for_backups.h"
#include "platform/posix/path_names.h"
#include "qelman.h"

namespace qel::posix {

namespace {

CopyOptions installed;

// The Linux path of the host's absolute folder `root`, without trailing
// "/" ("/" itself stays); false for a path that names none.
bool RootPath(const QelChar* root, std::string& path) {
  if (root == nullptr || root[0] != u'/') return false;
  bool replaced = false;
  path = EncodeUtf8Escaped(std::u16string_view(root), '?', &replaced);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return !replaced;
}

}  // namespace

const CopyOptions& InstalledCopyOptions() { return installed; }

}  // namespace qel::posix

// Defined here, with the options it fills, so that linking the copy
// engine always brings the export along.
QEL_API QelTransferResult QelSetCopyOptions(const QelCopyOptions* options) {
  using qel::posix::CopyOptions;
  qel::posix::ForgetImportedForBackups();
  if (options == nullptr) {
    qel::posix::installed = CopyOptions{};
    return QEL_RESULT_OK;
  }
  CopyOptions parsed;
  parsed.verify = options->verify != 0;
  parsed.compareExisting = options->compareExisting != 0;
  const size_t backups = options->backupRootCount;
  if (backups > QEL_MOST_BACKUP_ROOTS || (backups > 0 && options->backupRoots == nullptr)) {
    return QEL_RESULT_INVALID_ARGUMENTS;
  }
  if (options->mainRoot != nullptr || backups > 0) {
    if (!qel::posix::RootPath(options->mainRoot, parsed.mainRoot)) return QEL_RESULT_INVALID_ARGUMENTS;
  }
  for (size_t i = 0; i < backups; ++i) {
    std::string root;
    if (!qel::posix::RootPath(options->backupRoots[i], root)) return QEL_RESULT_INVALID_ARGUMENTS;
    parsed.backupRoots.push_back(std::move(root));
  }
  qel::posix::installed = std::move(parsed);
  return QEL_RESULT_OK;
}
