// Notices reach the host's notice handler, with its own form of paths.
#include "platform/notices.h"

#include "platform/host_paths.h"
#include "platform/posix/copy_handlers.h"

namespace qel::platform {

void Notify(std::uint32_t kind, std::uint32_t error, const WString& path,
            const WString* otherPath) {
  const QelCopyHandlers& handlers = posix::InstalledCopyHandlers();
  if (handlers.notice == nullptr) return;
  const WString hostPath = PathToHost(path);
  const WString hostOtherPath = otherPath != nullptr ? PathToHost(*otherPath) : WString();
  const QelNotice notice{kind, error, hostPath.c_str(),
                         otherPath != nullptr ? hostOtherPath.c_str() : nullptr};
  handlers.notice(handlers.context, &notice);
}

}  // namespace qel::platform
