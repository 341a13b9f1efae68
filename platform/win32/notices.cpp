#include "platform/notices.h"

namespace qel::platform {

void Notify(Notice, std::uint32_t, const WString&, const WString*) {}

// The shell's copy compares nothing: size and time decide.
bool LeaveOutAsImported(const WString&, const WString&) { return true; }

}  // namespace qel::platform
