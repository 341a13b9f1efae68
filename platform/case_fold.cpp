#include "platform/case_fold.h"

#include "platform/platform_calls.h"

namespace qel::platform {

WString CaseFoldedKey(const WString& text) {
  if (text.empty()) return text;
  WString key(text.size(), WCHAR{0});
  const int count = static_cast<int>(text.size());
  if (api.LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, text.data(), count, key.data(), count) !=
      count) {
    return text;
  }
  return key;
}

}  // namespace qel::platform
