// UTF-16 text as the library handles it.
//
// WCHAR is wchar_t on Windows and char16_t on Linux; both hold UTF-16 code
// units, so the core never depends on the width of wchar_t. WIDE("...")
// makes a literal of the platform's wide type.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/text_hash.h"
#include "platform/win32_headers.h"

#ifdef _WIN32
#define QEL_WIDE_PREFIX(s) L##s
#else
#define QEL_WIDE_PREFIX(s) u##s
#endif
#define WIDE(s) QEL_WIDE_PREFIX(s)

namespace qel {

using WString = std::basic_string<WCHAR>;
using WStringView = std::basic_string_view<WCHAR>;

}  // namespace qel

namespace qel {

// "\" and "/", which both separate a path's names where the platform's
// calls take Windows paths.
inline bool IsPathSeparator(WCHAR c) { return c == WIDE('\\') || c == WIDE('/'); }

// Equality as memory, which long paths reach sooner than a unit-by-unit
// comparison.
inline bool SameText(WStringView a, WStringView b) {
  return a.size() == b.size() && std::equal(a.data(), a.data() + a.size(), b.data());
}

// SameText for the keys of a hash table of paths, whose own comparison
// goes unit by unit.
struct SameTextAs {
  bool operator()(WStringView a, WStringView b) const { return SameText(a, b); }
};

struct TextHashOf {
  std::size_t operator()(WStringView text) const noexcept { return platform::HashOfText(text); }
};

// A hash table keyed by text.
template <typename Value>
using TextMap = std::unordered_map<WString, Value, TextHashOf, SameTextAs>;

// Removes the trailing run of characters that belong to `set`.
inline void TrimTrailing(WString& text, WStringView set) {
  const auto last = text.find_last_not_of(set.data(), WString::npos, set.size());
  text.erase(last == WString::npos ? 0 : last + 1);
}

// Removes the leading run of characters that belong to `set`.
inline void TrimLeading(WString& text, WStringView set) {
  text.erase(0, text.find_first_not_of(set.data(), 0, set.size()));
}

// Removes every occurrence of `part`, left to right, without overlap.
inline void RemoveAll(WString& text, WStringView part) {
  if (part.empty()) return;
  WString kept;
  kept.reserve(text.size());
  std::size_t from = 0;
  for (std::size_t at; (at = text.find(part.data(), from, part.size())) != WString::npos;
       from = at + part.size()) {
    kept.append(text, from, at - from);
  }
  kept.append(text, from, WString::npos);
  text.swap(kept);
}

}  // namespace qel
