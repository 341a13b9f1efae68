// What the collection tells a host that listens (QelNotice in
// include/qelman.h). Only Linux hosts can listen; on Windows the shell's
// copy has no such channel and a notice goes nowhere.
#pragma once

#include <cstdint>

#include "platform/wide_text.h"

namespace qel::platform {

// `kind` is a QEL_NOTICE_*; the paths are the library's and reach the
// host in its own form. `otherPath` may be null.
void Notify(std::uint32_t kind, std::uint32_t error, const WString& path,
            const WString* otherPath = nullptr);

}  // namespace qel::platform
