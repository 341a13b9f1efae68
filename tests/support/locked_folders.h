// A FindFirstFileW for PlatformOverride that refuses to list any folder
// named "locked" (in any case), as a folder without the right to list it
// does.
#pragma once

#include "platform/wide_text.h"
#include "support/platform_override.h"

namespace qel::test {

// True when a component of `pattern` before its last is "locked".
inline bool NamesLockedFolder(WStringView pattern) {
  WString lower(pattern);
  for (WCHAR& c : lower) {
    if (c >= WIDE('A') && c <= WIDE('Z')) c = static_cast<WCHAR>(c - WIDE('A') + WIDE('a'));
  }
  constexpr WStringView kLocked = WIDE("locked");
  for (std::size_t at = lower.find(kLocked); at != WString::npos; at = lower.find(kLocked, at + 1)) {
    const std::size_t end = at + kLocked.size();
    if (at > 0 && IsPathSeparator(lower[at - 1]) && end < lower.size() && IsPathSeparator(lower[end])) {
      return true;
    }
  }
  return false;
}

inline HANDLE WINAPI FindFirstRefusingLocked(LPCWSTR pattern, LPWIN32_FIND_DATAW findData) {
  if (NamesLockedFolder(pattern)) {
    SetPlatformError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  return platform::systemCalls().FindFirstFileW(pattern, findData);
}

}  // namespace qel::test
