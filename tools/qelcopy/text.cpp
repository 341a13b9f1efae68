/*
 * Converts paths and messages between UTF-8 bytes and UTF-16 units, with the system's converter on
 * Windows and hand-written code elsewhere. There, FromUtf8 walks the bytes through DecodeUtf8 and
 * stores what that rejects as escape units, which EncodeUtf8 turns back into the same bytes.
 * EncodeUtf8 writes into room its caller supplies. ToUtf8 and AppendQuoted therefore both size a
 * buffer for the worst case first, then keep the length it returns.
 */
#include "text.h"

#ifdef _WIN32
#include <windows.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qelcopy {

namespace {

char32_t ToLowerAscii(char32_t c) { return c >= U'A' && c <= U'Z' ? c - U'A' + U'a' : c; }

}  // namespace

#ifdef _WIN32

Text FromUtf8(std::string_view bytes) {
  // The system call treats a size of 0 as an error, so empty input is answered before it.
  if (bytes.empty()) return Text();
  const int size = static_cast<int>(bytes.size());
  // With no output buffer the call only returns the number of units needed; the second call fills
  // exactly that many.
  const int length = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), size, nullptr, 0);
  Text text(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, bytes.data(), size, text.data(), length);
  return text;
}

std::size_t EncodeUtf8(TextView text, char* out) {
  if (text.empty()) return 0;
  const int size = static_cast<int>(text.size());
  const int room = static_cast<int>(MostUtf8Bytes(text.size()));
  return static_cast<std::size_t>(
      WideCharToMultiByte(CP_UTF8, 0, text.data(), size, out, room, nullptr, nullptr));
}

#else

namespace {

// Byte 0xE9 is held as U+DCE9, a low surrogate that stands alone.
constexpr char16_t kEscapedByteBase = 0xDC00;  // + the byte, for bytes 0x80..0xFF

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Above U+FFFF a pair is needed: U+1F600 less 0x10000 is 0xF600, whose top ten bits give 0xD83D
// and low ten 0xDE00.
void AppendUtf16(Text& text, char32_t value) {
  if (value < 0x10000) {
    text += static_cast<char16_t>(value);
  } else {
    value -= 0x10000;
    text += static_cast<char16_t>(0xD800 + (value >> 10));
    text += static_cast<char16_t>(0xDC00 + (value & 0x3FF));
  }
}

// Writes the UTF-8 form of `value` at `out`; the end of what it wrote.
char* WriteUtf8(char* out, char32_t value) {
  if (value < 0x80) {
    *out++ = static_cast<char>(value);
  } else if (value < 0x800) {
    *out++ = static_cast<char>(0xC0 | value >> 6);
    *out++ = static_cast<char>(0x80 | (value & 0x3F));
  } else if (value < 0x10000) {
    *out++ = static_cast<char>(0xE0 | value >> 12);
    *out++ = static_cast<char>(0x80 | (value >> 6 & 0x3F));
    *out++ = static_cast<char>(0x80 | (value & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | value >> 18);
    *out++ = static_cast<char>(0x80 | (value >> 12 & 0x3F));
    *out++ = static_cast<char>(0x80 | (value >> 6 & 0x3F));
    *out++ = static_cast<char>(0x80 | (value & 0x3F));
  }
  return out;
}

}  // namespace

// Callers must test `length`, not the value: a NUL byte yields value 0 with length 1, while a
// rejected sequence yields 0 with length 0.
char32_t DecodeUtf8(std::string_view bytes, std::size_t& length) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  length = 0;
  std::size_t size;
  char32_t value;
  char32_t smallest;
  if (lead < 0x80) {
    length = 1;
    return lead;
  } else if ((lead & 0xE0) == 0xC0) {
    size = 2, value = lead & 0x1F, smallest = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    size = 3, value = lead & 0x0F, smallest = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    size = 4, value = lead & 0x07, smallest = 0x10000;
  } else {
    return 0;
  }
  if (bytes.size() < size) return 0;
  for (std::size_t i = 1; i < size; ++i) {
    const auto next = static_cast<unsigned char>(bytes[i]);
    if (!IsContinuation(next)) return 0;
    value = value << 6 | (next & 0x3F);
  }
  // The surrogate check also keeps escapes unambiguous: ED B2 80 would otherwise decode to U+DC80,
  // which EncodeUtf8 would write back as the single byte 0x80. The `smallest` check rejects
  // overlong forms such as C0 AF, which gives 0x2F, below 0x80.
  if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  length = size;
  return value;
}

Text FromUtf8(std::string_view bytes) {
  Text text;
  while (!bytes.empty()) {
    std::size_t length;
    const char32_t value = DecodeUtf8(bytes, length);
    if (length == 0) {
      // Only one byte is consumed, and decoding restarts at the next. A truncated E2 82 thus
      // becomes U+DCE2 U+DC82, and valid text after a bad byte is still read.
      text += static_cast<char16_t>(kEscapedByteBase + static_cast<unsigned char>(bytes[0]));
      length = 1;
    } else {
      AppendUtf16(text, value);
    }
    bytes.remove_prefix(length);
  }
  return text;
}

// A lone surrogate other than an escaped byte has no UTF-8 form: it
// becomes U+FFFD, as no path that FromUtf8 made holds one.
std::size_t EncodeUtf8(TextView text, char* const start) {
  char* out = start;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Paths are mostly ASCII, taken eight units at a time where the
    // processor has the instructions for it, then four at a time (read
    // before any is written, as a write through char* could change any of
    // them).
#ifdef __SSE2__
    for (; i + 8 <= text.size(); i += 8) {
      const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
      const __m128i high = _mm_and_si128(units, _mm_set1_epi16(static_cast<short>(0xFF80)));
      // The mask has two bits per unit, so 0xFFFF means all eight are below 0x80. Otherwise the
      // loop below may still take the first four.
      if (_mm_movemask_epi8(_mm_cmpeq_epi16(high, _mm_setzero_si128())) != 0xFFFF) break;
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(units, units));
      out += 8;
    }
#endif
    for (; i + 4 <= text.size(); i += 4) {
      const char16_t a = text[i], b = text[i + 1], c = text[i + 2], d = text[i + 3];
      if ((a | b | c | d) >= 0x80) break;
      out[0] = static_cast<char>(a);
      out[1] = static_cast<char>(b);
      out[2] = static_cast<char>(c);
      out[3] = static_cast<char>(d);
      out += 4;
    }
    // The fast loops can use up the text, and reading text[i] would then run past its end.
    if (i == text.size()) break;
    const char16_t unit = text[i];
    if (unit < 0x80) {
      *out++ = static_cast<char>(unit);
    } else if (unit >= 0xDC80 && unit <= 0xDCFF) {
      *out++ = static_cast<char>(unit - kEscapedByteBase);
    } else if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
               text[i + 1] <= 0xDFFF) {
      // The increment consumes the low half too: 0xD83D 0xDE00 gives 0x10000 + 0xF400 + 0x200 =
      // U+1F600.
      out = WriteUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (text[++i] - 0xDC00));
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      out = WriteUtf8(out, 0xFFFD);
    } else {
      out = WriteUtf8(out, unit);
    }
  }
  return static_cast<std::size_t>(out - start);
}

#endif

// Written into room for the longest form, kept from call to call, and
// copied out at its length once: not grown byte by byte, and without the
// unused room.
std::string ToUtf8(TextView text) {
  // One buffer per thread, so concurrent calls do not overwrite each other; it grows to the
  // longest need and is not shrunk here.
  thread_local std::string room;
  if (room.size() < MostUtf8Bytes(text.size())) room.resize(MostUtf8Bytes(text.size()));
  return std::string(room.data(), EncodeUtf8(text, room.data()));
}

namespace {

constexpr char kQuote = '\'';

}  // namespace

std::string Quoted(std::string_view utf8) {
  std::string quoted;
  quoted.reserve(utf8.size() + 2);
  quoted += kQuote;
  quoted += utf8;
  quoted += kQuote;
  return quoted;
}

std::string Quoted(TextView text) {
  std::string quoted;
  AppendQuoted(quoted, text);
  return quoted;
}

void AppendQuoted(std::string& out, TextView text) {
  out += kQuote;
  // An offset, not a pointer, since the resize may move the string's storage.
  const std::size_t at = out.size();
  out.resize(at + MostUtf8Bytes(text.size()));
  out.resize(at + EncodeUtf8(text, out.data() + at));
  out += kQuote;
}

// Each char is widened alone, without decoding, so this holds only for bytes below 0x80.
Text Ascii(std::string_view ascii) { return Text(ascii.begin(), ascii.end()); }

bool EqualsAsciiNoCase(TextView text, std::string_view ascii) {
  if (text.size() != ascii.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The cast keeps a byte of 0x80 or more from being sign-extended to a huge value where char is
    // signed.
    if (ToLowerAscii(text[i]) != ToLowerAscii(static_cast<unsigned char>(ascii[i]))) return false;
  }
  return true;
}

}  // namespace qelcopy
