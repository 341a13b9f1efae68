#include "platform/posix/copy/copy_handlers.h"

namespace qel::posix {

namespace {
QelCopyHandlers installed{};
}

const QelCopyHandlers& InstalledCopyHandlers() { return installed; }

}  // namespace qel::posix

// Defined here, with the table it fills, so that linking the copy engine
// always brings the export along.
QEL_API void QelSetCopyHandlers(const QelCopyHandlers* handlers) {
  qel::posix::installed = handlers != nullptr ? *handlers : QelCopyHandlers{};
}
