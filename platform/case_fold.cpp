#include "platform/case_fold.h"

#include "platform/platform_calls.h"

namespace qel::platform {

WString CaseFoldedKey(const WString& text) {
  WString key;
  CaseFoldInto(text, key);
  return key;
}

namespace {

// ASCII upper-cases alike in every table: a to z, and nothing else. Most
// names are ASCII, and each file's name is folded.
bool FoldAscii(WString& key) {
  for (WCHAR& unit : key) {
    if (unit >= 0x80) return false;
    if (unit >= WIDE('a') && unit <= WIDE('z')) unit = static_cast<WCHAR>(unit - 0x20);
  }
  return true;
}

}  // namespace

void CaseFoldInto(WStringView text, WString& key) {
  key.assign(text);
  if (FoldAscii(key) || text.empty()) return;
  const int count = static_cast<int>(text.size());
  if (api.LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, text.data(), count, key.data(), count) !=
      count) {
    key.assign(text);
  }
}

}  // namespace qel::platform
