#include "text.h"

#include <cstdint>

namespace qelcopy {

namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kEscapedByteBase = 0xDC00;  // + a byte of 0x80..0xFF

bool IsHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The length of the valid UTF-8 sequence at the start of `bytes` and its
// code point, or 0 when it is not one.
std::size_t DecodeOne(std::string_view bytes, char32_t& code) {
  const auto lead = static_cast<std::uint8_t>(bytes[0]);
  std::size_t length;
  char32_t smallest;
  if (lead < 0x80) {
    code = lead;
    return 1;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2, code = lead & 0x1F, smallest = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, code = lead & 0x0F, smallest = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, code = lead & 0x07, smallest = 0x10000;
  } else {
    return 0;
  }
  if (bytes.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<std::uint8_t>(bytes[i]);
    if ((next & 0xC0) != 0x80) return 0;
    code = (code << 6) | (next & 0x3F);
  }
  const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
  return code < smallest || code > 0x10FFFF || surrogate ? 0 : length;
}

void AppendUtf16(Text& text, char32_t code) {
  if (code < 0x10000) {
    text += static_cast<QelChar>(code);
  } else {
    code -= 0x10000;
    text += static_cast<QelChar>(0xD800 + (code >> 10));
    text += static_cast<QelChar>(0xDC00 + (code & 0x3FF));
  }
}

void AppendUtf8(std::string& bytes, char32_t code) {
  if (code < 0x80) {
    bytes += static_cast<char>(code);
    return;
  }
  if (code < 0x800) {
    bytes += static_cast<char>(0xC0 | (code >> 6));
  } else if (code < 0x10000) {
    bytes += static_cast<char>(0xE0 | (code >> 12));
    bytes += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
  } else {
    bytes += static_cast<char>(0xF0 | (code >> 18));
    bytes += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    bytes += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
  }
  bytes += static_cast<char>(0x80 | (code & 0x3F));
}

char32_t ToLowerAscii(char32_t c) { return c >= U'A' && c <= U'Z' ? c - U'A' + U'a' : c; }

}  // namespace

Text FromUtf8(std::string_view bytes) {
  Text text;
  std::size_t i = 0;
  while (i < bytes.size()) {
    char32_t code;
    const std::size_t length = DecodeOne(bytes.substr(i), code);
    if (length == 0) {
      text += static_cast<QelChar>(kEscapedByteBase + static_cast<std::uint8_t>(bytes[i]));
      ++i;
    } else {
      AppendUtf16(text, code);
      i += length;
    }
  }
  return text;
}

std::string ToUtf8(TextView text) {
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t code = static_cast<char32_t>(text[i]);
    if (IsHighSurrogate(code) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      code = 0x10000 + ((code - 0xD800) << 10) + (static_cast<char32_t>(text[i + 1]) - 0xDC00);
      ++i;
    } else if (IsHighSurrogate(code) || IsLowSurrogate(code)) {
#ifndef _WIN32
      if (code >= kEscapedByteBase + 0x80 && code <= kEscapedByteBase + 0xFF) {
        bytes += static_cast<char>(code - kEscapedByteBase);
        continue;
      }
#endif
      code = kReplacement;
    }
    AppendUtf8(bytes, code);
  }
  return bytes;
}

Text Ascii(std::string_view ascii) { return Text(ascii.begin(), ascii.end()); }

bool EqualsAsciiNoCase(TextView text, std::string_view ascii) {
  if (text.size() != ascii.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (ToLowerAscii(text[i]) != ToLowerAscii(static_cast<unsigned char>(ascii[i]))) return false;
  }
  return true;
}

}  // namespace qelcopy
