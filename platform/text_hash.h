// The hash of a text, for the library's tables of paths and names.
//
// Each platform's own: on Linux XXH3 (Debian's libxxhash, which the copy
// engine links for its checksums already), which hashes a long path many
// bytes at a time where the standard library's hash takes it a few at a
// time; every collected file is looked up by its folder's path.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/win32_headers.h"

namespace qel::platform {

std::size_t HashOfText(std::basic_string_view<WCHAR> text) noexcept;

}  // namespace qel::platform
