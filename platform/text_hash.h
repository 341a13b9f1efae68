// The hash of a text, for the library's tables of paths and names.
//
// Each platform's own: on Linux XXH3 (Debian's libxxhash, which the copy
// engine links for its checksums already), some four times quicker than
// the standard library's hash on paths of a hundred units, which every
// collected file is looked up by.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/win32_headers.h"

namespace qel::platform {

std::size_t HashOfText(std::basic_string_view<WCHAR> text) noexcept;

}  // namespace qel::platform
