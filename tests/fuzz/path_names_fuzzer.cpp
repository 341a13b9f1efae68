// The Linux name mapping. Properties: every name (bytes without "/" and
// NUL) comes back byte for byte, alone and joined into a path with either
// separator; two different names never map to one; no mapped name holds a
// character a Windows name cannot; and escaped UTF-8 decodes and encodes
// back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "platform/posix/path_names.h"

namespace {

using qel::posix::DecodeUtf8Escaped;
using qel::posix::EncodeUtf8Escaped;
using qel::posix::NameFromPosix;
using qel::posix::PathToPosix;

constexpr std::u16string_view kNotInWindowsNames = u"\\/:*?\"<>|";

bool IsWindowsName(std::u16string_view name) {
  for (const char16_t c : name) {
    if (c < 0x20 || kNotInWindowsNames.find(c) != std::u16string_view::npos) return false;
  }
  return true;
}

// The names of `bytes`, split at every "/" and NUL.
std::vector<std::string_view> SplitNames(std::string_view bytes) {
  std::vector<std::string_view> names;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= bytes.size(); ++i) {
    if (i == bytes.size() || bytes[i] == '/' || bytes[i] == '\0') {
      names.push_back(bytes.substr(start, i - start));
      start = i + 1;
    }
  }
  return names;
}

void CheckNames(const std::vector<std::string_view>& names) {
  std::u16string path;
  std::string expectedPath;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::u16string wide = NameFromPosix(names[i]);
    FUZZ_CHECK(IsWindowsName(wide));
    std::string back;
    FUZZ_CHECK(PathToPosix(wide, back) && back == names[i]);
    if (i > 0) {
      path += i % 2 ? u'\\' : u'/';
      expectedPath += '/';
    }
    path += wide;
    expectedPath += names[i];
  }
  std::string back;
  FUZZ_CHECK(PathToPosix(path, back) && back == expectedPath);
  if (names.size() >= 2) {
    FUZZ_CHECK((names[0] == names[1]) == (NameFromPosix(names[0]) == NameFromPosix(names[1])));
  }
}

// Any wide text that names a Linux path maps, component by component, to
// library names that name that path again.
void CheckWidePath(std::u16string_view text) {
  std::string posixPath;
  if (!PathToPosix(text, posixPath)) return;
  const std::vector<std::string_view> names = SplitNames(posixPath);
  std::u16string again;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) again += u'/';
    again += NameFromPosix(names[i]);
  }
  std::string back;
  FUZZ_CHECK(PathToPosix(again, back) && back == posixPath);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  CheckNames(SplitNames(bytes));
  FUZZ_CHECK(EncodeUtf8Escaped(DecodeUtf8Escaped(bytes)) == bytes);
  FuzzedDataProvider provider(data, size);
  CheckWidePath(qel::fuzz::ConsumeWideText(provider, size));
  return 0;
}
