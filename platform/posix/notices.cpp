// Notices reach the host's notice handler, with its own form of paths.
#include "platform/notices.h"

#include <algorithm>
#include <vector>

#include "platform/posix/copy/content_hash.h"
#include "platform/posix/copy/copy_handlers.h"
#include "platform/posix/copy/copy_options.h"
#include "platform/posix/copy/host_forms.h"
#include "platform/posix/copy/request_pairs.h"

namespace qel::platform {

static_assert(static_cast<std::uint32_t>(Notice::kFolderUnreadable) == QEL_NOTICE_FOLDER_UNREADABLE &&
              static_cast<std::uint32_t>(Notice::kNotNewer) == QEL_NOTICE_NOT_NEWER &&
              static_cast<std::uint32_t>(Notice::kRenamed) == QEL_NOTICE_RENAMED &&
              static_cast<std::uint32_t>(Notice::kAlreadyImported) == QEL_NOTICE_ALREADY_IMPORTED &&
              static_cast<std::uint32_t>(Notice::kEntryUnreadable) == QEL_NOTICE_ENTRY_UNREADABLE);

namespace {

// A card file left out as not newer or as already imported, read and
// compared with its destination, both as their drives hold them.
void CompareLeftOut(const WString& card, const WString& destination, QelNotice& notice) {
  std::vector<char> buffer;
  posix::ContentHash cardHash{};
  posix::ContentHash copyHash{};
  notice.error = posix::HashPathAsStored(posix::LinuxPath(card.c_str()), buffer, cardHash);
  if (notice.error != ERROR_SUCCESS) return;
  std::copy(cardHash.begin(), cardHash.end(), notice.hash);
  notice.error = posix::HashPathAsStored(posix::LinuxPath(destination.c_str()), buffer, copyHash);
  if (notice.error == ERROR_SUCCESS && copyHash == cardHash) notice.verified = QEL_VERIFIED;
}

}  // namespace

void Notify(Notice kind, std::uint32_t error, const WString& path,
            const WString* otherPath) {
  const QelCopyHandlers& handlers = posix::InstalledCopyHandlers();
  if (handlers.notice == nullptr) return;
  // The host's forms, made as the plan's are; the room they take is kept
  // for the next notice, as a collection may send one for each file.
  thread_local posix::HostForms forms;
  forms.Forget();
  QelNotice notice{};
  notice.kind = static_cast<std::uint32_t>(kind);
  notice.error = error;
  notice.path = forms.Of(path, posix::PathSide::kSource);
  notice.otherPath =
      otherPath != nullptr ? forms.Of(*otherPath, posix::PathSide::kDestination) : nullptr;
  const bool leftOutAsThere = kind == Notice::kNotNewer || kind == Notice::kAlreadyImported;
  if (leftOutAsThere && posix::InstalledCopyOptions().compareExisting) {
    CompareLeftOut(path, *otherPath, notice);
  }
  handlers.notice(handlers.context, &notice);
}

}  // namespace qel::platform
