#include "platform/posix/copy/drive_progress.h"

namespace qel::posix {

namespace {
QelDriveProgressHandler installed = nullptr;
void* installedContext = nullptr;
}  // namespace

void ReportDrives(const std::vector<QelDriveProgress>& drives) {
  if (installed != nullptr && !drives.empty()) installed(installedContext, drives.data(), drives.size());
}

}  // namespace qel::posix

// Defined with the handler it keeps, so that linking the copy engine
// always brings the export along.
QEL_API void QelSetDriveProgressHandler(QelDriveProgressHandler handler, void* context) {
  qel::posix::installed = handler;
  qel::posix::installedContext = handler != nullptr ? context : nullptr;
}
