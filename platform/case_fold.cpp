#include "platform/case_fold.h"

#include "platform/platform_calls.h"

namespace qel::platform {

WString CaseFoldedKey(const WString& text) {
  WString key;
  CaseFoldInto(text, key);
  return key;
}

void CaseFoldInto(WStringView text, WString& key) {
  key.assign(text);
  if (text.empty()) return;
  const int count = static_cast<int>(text.size());
  if (api.LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, text.data(), count, key.data(), count) !=
      count) {
    key.assign(text);
  }
}

}  // namespace qel::platform
