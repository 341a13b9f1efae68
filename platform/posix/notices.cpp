// Notices reach the host's notice handler, with its own form of paths.
#include "platform/notices.h"

#include "platform/host_paths.h"
#include "platform/posix/copy/copy_handlers.h"

namespace qel::platform {

static_assert(static_cast<std::uint32_t>(Notice::kFolderUnreadable) == QEL_NOTICE_FOLDER_UNREADABLE &&
              static_cast<std::uint32_t>(Notice::kNotNewer) == QEL_NOTICE_NOT_NEWER &&
              static_cast<std::uint32_t>(Notice::kRenamed) == QEL_NOTICE_RENAMED &&
              static_cast<std::uint32_t>(Notice::kAlreadyImported) == QEL_NOTICE_ALREADY_IMPORTED);

void Notify(Notice kind, std::uint32_t error, const WString& path,
            const WString* otherPath) {
  const QelCopyHandlers& handlers = posix::InstalledCopyHandlers();
  if (handlers.notice == nullptr) return;
  const WString hostPath = PathToHost(path);
  const WString hostOtherPath = otherPath != nullptr ? PathToHost(*otherPath) : WString();
  const QelNotice notice{static_cast<std::uint32_t>(kind), error, hostPath.c_str(),
                         otherPath != nullptr ? hostOtherPath.c_str() : nullptr};
  handlers.notice(handlers.context, &notice);
}

}  // namespace qel::platform
