// The flags of the library's copy request: each pair to its own
// destination, undo kept, folders made without asking, no connected files;
// with replacement, no confirmation either.
#pragma once

#include "platform/win32_headers.h"

namespace qel::test {

constexpr FILEOP_FLAGS kAskFlags =
    FOF_MULTIDESTFILES | FOF_ALLOWUNDO | FOF_NOCONFIRMMKDIR | FOF_NO_CONNECTED_ELEMENTS;
constexpr FILEOP_FLAGS kReplaceFlags = kAskFlags | FOF_NOCONFIRMATION;

}  // namespace qel::test
