#include "text.h"

#ifdef _WIN32
#include <windows.h>
#else
#include "platform/posix/path_names.h"
#endif

namespace qelcopy {

namespace {

char32_t ToLowerAscii(char32_t c) { return c >= U'A' && c <= U'Z' ? c - U'A' + U'a' : c; }

}  // namespace

#ifdef _WIN32

Text FromUtf8(std::string_view bytes) {
  if (bytes.empty()) return Text();
  const int size = static_cast<int>(bytes.size());
  const int length = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), size, nullptr, 0);
  Text text(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, bytes.data(), size, text.data(), length);
  return text;
}

std::string ToUtf8(TextView text) {
  if (text.empty()) return std::string();
  const int size = static_cast<int>(text.size());
  const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), size, bytes.data(), length, nullptr, nullptr);
  return bytes;
}

#else

Text FromUtf8(std::string_view bytes) { return qel::posix::DecodeUtf8Escaped(bytes); }

std::string ToUtf8(TextView text) { return qel::posix::EncodeUtf8Escaped(text); }

#endif

Text Ascii(std::string_view ascii) { return Text(ascii.begin(), ascii.end()); }

bool EqualsAsciiNoCase(TextView text, std::string_view ascii) {
  if (text.size() != ascii.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (ToLowerAscii(text[i]) != ToLowerAscii(static_cast<unsigned char>(ascii[i]))) return false;
  }
  return true;
}

}  // namespace qelcopy
