// Text as the library takes it (UTF-16 QelChar) and as the console and
// Linux system calls take it (UTF-8).
#pragma once

#include <string>
#include <string_view>

#include "qelman.h"

namespace qelcopy {

using Text = std::basic_string<QelChar>;
using TextView = std::basic_string_view<QelChar>;

// UTF-8 as UTF-16. On Linux a byte that is not part of valid UTF-8
// becomes U+DC80 + (byte - 0x80), as the library's Linux paths write such
// bytes, so that any path given on the command line reaches the library
// intact.
Text FromUtf8(std::string_view bytes);

// UTF-16 as UTF-8. On Linux an escaped byte becomes that byte again.
std::string ToUtf8(TextView text);

#ifndef _WIN32
// The code point of the well-formed UTF-8 sequence at the start of the
// non-empty `bytes`, and its length; length 0 when it is not one (a stray
// or truncated byte, an overlong form, a surrogate, beyond U+10FFFF).
char32_t DecodeUtf8(std::string_view bytes, std::size_t& length);
#endif

// The most bytes the UTF-8 form of `units` UTF-16 units takes: three each
// (a surrogate pair's four are two units' six).
constexpr std::size_t MostUtf8Bytes(std::size_t units) { return units * 3; }

// Writes the UTF-8 form of `text`, as ToUtf8 gives it, at `out`, which
// has room for MostUtf8Bytes(text.size()); its length.
std::size_t EncodeUtf8(TextView text, char* out);

// A path in a message, in single quotes as GNU tools write them:
// 'IMG 0001.JPG'.
std::string Quoted(std::string_view utf8);
std::string Quoted(TextView text);
// Appends Quoted(text) to `out`, converted in place.
void AppendQuoted(std::string& out, TextView text);

// Text of an ASCII string.
Text Ascii(std::string_view ascii);

// True when `text` is `ascii`, ignoring the case of ASCII letters.
bool EqualsAsciiNoCase(TextView text, std::string_view ascii);

}  // namespace qelcopy
