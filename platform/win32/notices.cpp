#include "platform/notices.h"

namespace qel::platform {

void Notify(Notice, std::uint32_t, const WString&, const WString*) {}

// The shell's copy compares nothing and makes no backups: size and time
// decide.
ImportedCopy ImportedCopyOf(const WString&, const WString&) { return ImportedCopy::kLeftOut; }

}  // namespace qel::platform
