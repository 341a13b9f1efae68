// WideCharToMultiByte for UTF-8 and the ANSI code pages.
//
// On Linux the ANSI code page is UTF-8 as well, extended by the escape of
// path_names.h: an escaped byte (U+DC80..U+DCFF) turns back into that raw
// byte, so that a Linux name that is not UTF-8 survives a trip through an
// 8-bit path. Any other unpaired surrogate becomes the default character.
// CP_UTF8 proper writes valid UTF-8 only: every unpaired surrogate, an
// escaped byte included, becomes U+FFFD.
#include <string>
#include <string_view>

#include "platform/posix/path_names.h"
#include "platform/posix/posix_calls.h"

namespace qel::posix {

namespace {

// Not among the shared constants.
constexpr UINT CP_ACP = 0;
constexpr UINT CP_OEMCP = 1;

bool IsAnsiCodePage(UINT codePage) {
  return codePage == CP_ACP || codePage == CP_OEMCP || codePage == CP_THREAD_ACP;
}

bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// `text` with every unpaired surrogate replaced by U+FFFD.
std::u16string WithoutLoneSurrogates(std::u16string_view text) {
  std::u16string out(text);
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (IsHighSurrogate(out[i]) && i + 1 < out.size() && IsLowSurrogate(out[i + 1])) {
      ++i;
    } else if (IsHighSurrogate(out[i]) || IsLowSurrogate(out[i])) {
      out[i] = u'\uFFFD';
    }
  }
  return out;
}

int Fail(DWORD error) {
  SetLastError(error);
  return 0;
}

}  // namespace

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wideCharStr, int wideCharCount,
                        LPSTR multiByteStr, int multiByteCount, LPCSTR defaultChar,
                        LPBOOL usedDefaultChar) {
  const bool ansi = IsAnsiCodePage(codePage);
  if (!ansi && codePage != CP_UTF8) return Fail(ERROR_INVALID_PARAMETER);
  if (flags != 0) return Fail(ERROR_INVALID_FLAGS);
  if (wideCharStr == nullptr || wideCharCount == 0 || wideCharCount < -1 || multiByteCount < 0 ||
      (multiByteCount > 0 && multiByteStr == nullptr)) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  // UTF-8 has no unmappable character, so it takes no default.
  if (!ansi && (defaultChar != nullptr || usedDefaultChar != nullptr)) {
    return Fail(ERROR_INVALID_PARAMETER);
  }

  // With a count of -1 the terminating NUL is converted as well.
  const std::u16string_view text =
      wideCharCount == -1
          ? std::u16string_view(wideCharStr, std::char_traits<char16_t>::length(wideCharStr) + 1)
          : std::u16string_view(wideCharStr, static_cast<std::size_t>(wideCharCount));
  bool usedDefault = false;
  const std::string bytes = ansi ? EncodeUtf8Escaped(text, defaultChar ? defaultChar[0] : '?',
                                                     &usedDefault)
                                 : EncodeUtf8Escaped(WithoutLoneSurrogates(text));
  const int size = static_cast<int>(bytes.size());
  if (multiByteCount != 0) {
    if (size > multiByteCount) return Fail(ERROR_INSUFFICIENT_BUFFER);
    bytes.copy(multiByteStr, bytes.size());
  }
  if (usedDefaultChar) *usedDefaultChar = usedDefault ? TRUE : FALSE;
  return size;
}

}  // namespace qel::posix
