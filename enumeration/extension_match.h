// The walk's type filter: does a file name's extension name one of a list?
#pragma once

#include <vector>

#include "platform/wide_text.h"

namespace qel {

// True when the text after the last "." of `fileName`, with a-z upper-cased,
// equals one entry of `extensions` exactly. A name without a dot or ending
// in one matches nothing; neither does an extension of 256 units or more.
bool MatchesExtension(const WCHAR* fileName, const std::vector<WString>& extensions);

}  // namespace qel
