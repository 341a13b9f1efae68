// Notices reach the host's notice handler, with its own form of paths.
#include "platform/notices.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "platform/posix/copy/content_hash.h"
#include "platform/posix/copy/copy_handlers.h"
#include "platform/posix/copy/copy_options.h"
#include "platform/posix/copy/host_forms.h"
#include "platform/posix/copy/imported_for_backups.h"
#include "platform/posix/copy/request_pairs.h"

namespace qel::platform {

static_assert(static_cast<std::uint32_t>(Notice::kFolderUnreadable) == QEL_NOTICE_FOLDER_UNREADABLE &&
              static_cast<std::uint32_t>(Notice::kNotNewer) == QEL_NOTICE_NOT_NEWER &&
              static_cast<std::uint32_t>(Notice::kRenamed) == QEL_NOTICE_RENAMED &&
              static_cast<std::uint32_t>(Notice::kAlreadyImported) == QEL_NOTICE_ALREADY_IMPORTED &&
              static_cast<std::uint32_t>(Notice::kEntryUnreadable) == QEL_NOTICE_ENTRY_UNREADABLE);

namespace {

// What reading a card file left out as already there, and its
// destination, found.
struct LeftOutComparison {
  DWORD error = ERROR_SUCCESS;  // of the read that failed
  posix::ContentHash cardHash{};
  bool cardRead = false;
  bool same = false;
};

// A card file left out as not newer or as already imported, read and
// compared with its destination, both as their drives hold them.
LeftOutComparison CompareLeftOut(const WString& card, const WString& destination) {
  std::vector<char> buffer;
  LeftOutComparison compared;
  compared.error = posix::HashPathAsStored(posix::LinuxPath(card.c_str()), buffer, compared.cardHash);
  if (compared.error != ERROR_SUCCESS) return compared;
  compared.cardRead = true;
  posix::ContentHash copyHash{};
  compared.error = posix::HashPathAsStored(posix::LinuxPath(destination.c_str()), buffer, copyHash);
  compared.same = compared.error == ERROR_SUCCESS && copyHash == compared.cardHash;
  return compared;
}

bool ComparesLeftOut(Notice kind) {
  return (kind == Notice::kNotNewer || kind == Notice::kAlreadyImported) &&
         posix::InstalledCopyOptions().compareExisting;
}

// Hands the notice to the host's handler, if any, with what a comparison
// of the card file with its destination found where one was made.
void Tell(Notice kind, std::uint32_t error, const WString& path, const WString* otherPath,
          const LeftOutComparison* compared) {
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
  if (compared != nullptr) {
    notice.error = compared->error;
    if (compared->cardRead) std::copy(compared->cardHash.begin(), compared->cardHash.end(), notice.hash);
    if (compared->same) notice.verified = QEL_VERIFIED;
  }
  handlers.notice(handlers.context, &notice);
}

}  // namespace

void Notify(Notice kind, std::uint32_t error, const WString& path,
            const WString* otherPath) {
  // Nobody listens: nothing is read for nobody.
  if (posix::InstalledCopyHandlers().notice == nullptr) return;
  if (!ComparesLeftOut(kind)) return Tell(kind, error, path, otherPath, nullptr);
  const LeftOutComparison compared = CompareLeftOut(path, *otherPath);
  Tell(kind, error, path, otherPath, &compared);
}

ImportedCopy ImportedCopyOf(const WString& card, const WString& destination) {
  std::optional<LeftOutComparison> compared;
  if (ComparesLeftOut(Notice::kAlreadyImported)) {
    compared = CompareLeftOut(card, destination);
    if (compared->error == ERROR_SUCCESS && !compared->same) return ImportedCopy::kOtherFile;
  }
  // A backup added since the import gets the file; the copy reads each
  // backup's copy back where the host has kept files compared.
  if (!posix::InstalledCopyOptions().backupRoots.empty()) {
    posix::NoteImportedForBackups(posix::LinuxPath(destination.c_str()));
    return ImportedCopy::kToBackups;
  }
  Tell(Notice::kAlreadyImported, 0, card, &destination, compared ? &*compared : nullptr);
  return ImportedCopy::kLeftOut;
}

}  // namespace qel::platform
