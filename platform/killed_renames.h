// Copies that a killed transfer renamed into place on a drive whose
// renames lose the times, before it gave them their times again.
#pragma once

#include "platform/wide_text.h"
#include "platform/win32_headers.h"

namespace qel::platform {

// Where the folder of `destination` holds what a killed transfer left to
// tell such copies (platform/posix/copy/rename_journal.h), gives each copy
// it proves one its times, and fills `existing` anew for `destination`.
// False where it holds nothing of the kind; on Windows, where a rename
// keeps the times, always.
bool DateKilledRenames(const WString& destination, WIN32_FIND_DATAW& existing);

}  // namespace qel::platform
