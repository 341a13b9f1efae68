// What the collection tells a host that listens (QelNotice in
// include/qelman.h). Only Linux hosts can listen; on Windows the shell's
// copy has no such channel and a notice goes nowhere.
#pragma once

#include <cstdint>

#include "platform/wide_text.h"

namespace qel::platform {

// The kinds of notice; on Linux their values are the host's QEL_NOTICE_*.
enum class Notice : std::uint32_t {
  kFolderUnreadable = 1,
  kNotNewer = 2,
  kRenamed = 3,
  kAlreadyImported = 4,
  kEntryUnreadable = 5,
};

// The paths are the library's and reach the host in its own form.
// `otherPath` may be null.
void Notify(Notice kind, std::uint32_t error, const WString& path,
            const WString* otherPath = nullptr);

// What becomes of a card file whose destination holds it already.
enum class ImportedCopy {
  kLeftOut,    // left out as already imported; the host heard of it
  kOtherFile,  // the destination holds other bytes: it is another file
  // Copied all the same, so that each backup (on Linux, QelCopyOptions'
  // backupRoots) gets it where it lacks it; the copy keeps the
  // destination as it is.
  kToBackups,
};

// Keep-both's last word on the card file `card` and the file at
// `destination`, which has its name, size and time. Where the host asked
// that files left out be compared (on Linux,
// QelCopyOptions.compareExisting), both are read first, and a destination
// of other bytes is another file; one that cannot be read is taken for
// the card file, as before, its notice carrying the error. With backups
// the card file goes to the copy; without, it is left out and the host
// hears of it (Notice::kAlreadyImported).
ImportedCopy ImportedCopyOf(const WString& card, const WString& destination);

}  // namespace qel::platform
