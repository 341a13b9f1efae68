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

// Keep-both's last word on the card file `card` and the file at
// `destination`, which has its name, size and time: true where it is left
// out as already imported, which the host then hears of
// (Notice::kAlreadyImported). Where the host asked that files left out be
// compared (on Linux, QelCopyOptions.compareExisting), both are read
// first, and a destination of other bytes is another file: false, and
// nothing is told. One that cannot be read is left out as before, its
// notice carrying the error.
bool LeaveOutAsImported(const WString& card, const WString& destination);

}  // namespace qel::platform
