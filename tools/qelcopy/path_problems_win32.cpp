#include <windows.h>

#include "path_problems.h"

namespace qelcopy {

namespace {

// The system's message for `error`, without its line end.
std::string SystemText(DWORD error) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = length > 0 ? std::wstring(buffer, length) : std::wstring();
  LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L'.')) {
    text.pop_back();
  }
  return text.empty() ? "error " + std::to_string(error) : ToUtf8(text);
}

// Why the path is not a folder that can be reached; empty when it is one.
std::string WhyNotFolder(const Text& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return SystemText(GetLastError());
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return SystemText(ERROR_DIRECTORY);
  return {};
}

}  // namespace

std::string WhyUnreadable(const Text& folder) { return WhyNotFolder(folder); }

// A folder's attributes do not tell whether it can be written; a missing
// or unreachable one is what can be found out here.
std::string WhyNotWritable(const Text& folder) { return WhyNotFolder(folder); }

}  // namespace qelcopy
