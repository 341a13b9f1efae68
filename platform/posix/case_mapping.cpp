// LCMapStringW for upper-casing, as Windows compares file names.
//
// Windows compares names unit by unit through its upper-case table: one
// UTF-16 unit maps to one, with no locale's special rules (no German
// sharp s to "SS", no Turkish dotted i). towupper_l in the C.UTF-8 locale
// gives the same simple mapping of Unicode; a character whose upper case
// would need another number of units keeps its own.
#include <locale.h>
#include <wctype.h>

#include <string>

#include "platform/posix/posix_calls.h"

namespace qel::posix {

namespace {

// The locale of the mapping, made once and freed when the library is
// unloaded: C.UTF-8 is built into the C library, so it never depends on
// what the system has installed.
class MappingLocale {
 public:
  MappingLocale() : locale_(newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0))) {}
  ~MappingLocale() {
    if (locale_ != static_cast<locale_t>(0)) freelocale(locale_);
  }
  MappingLocale(const MappingLocale&) = delete;
  MappingLocale& operator=(const MappingLocale&) = delete;
  locale_t get() const { return locale_; }

 private:
  locale_t locale_;
};

bool IsSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDFFF; }

char16_t UpperCase(char16_t u, locale_t locale) {
  if (u < 0x80) return u >= u'a' && u <= u'z' ? static_cast<char16_t>(u - 0x20) : u;
  if (IsSurrogate(u) || locale == static_cast<locale_t>(0)) return u;
  const wint_t upper = towupper_l(u, locale);
  return upper <= 0xFFFF && !IsSurrogate(static_cast<char16_t>(upper)) ? static_cast<char16_t>(upper)
                                                                         : u;
}

int Fail(DWORD error) {
  SetLastError(error);
  return 0;
}

}  // namespace

int LCMapStringW(LCID /*locale*/, DWORD mapFlags, LPCWSTR source, int sourceCount,
                 LPWSTR destination, int destinationCount) {
  if (source == nullptr || sourceCount == 0 || sourceCount < -1 || destinationCount < 0 ||
      (destinationCount > 0 && destination == nullptr)) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  if (mapFlags != LCMAP_UPPERCASE) return Fail(ERROR_INVALID_FLAGS);
  // -1: the text up to its NUL, which is mapped and counted too.
  const int count = sourceCount == -1 ? static_cast<int>(std::char_traits<char16_t>::length(source)) + 1
                                      : sourceCount;
  if (destinationCount == 0) return count;
  if (destinationCount < count) return Fail(ERROR_INSUFFICIENT_BUFFER);
  static const MappingLocale mapping;
  const locale_t locale = mapping.get();
  for (int i = 0; i < count; ++i) destination[i] = UpperCase(source[i], locale);
  return count;
}

}  // namespace qel::posix
