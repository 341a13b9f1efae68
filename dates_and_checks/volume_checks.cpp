#include "dates_and_checks/volume_checks.h"

#include <vector>

#include "platform/platform_calls.h"

namespace qel {

namespace {

constexpr WCHAR kBackslash = WIDE('\\');

// "\\server\share\anything" cut after the backslash that ends the share
// name, then trimmed of backslashes and given exactly one.
bool ShareRootOf(WString text, WString& root) {
  const std::size_t server = text.find(kBackslash, 2);
  if (server != WString::npos && server + 1 < text.size()) {
    const std::size_t share = text.find(kBackslash, server + 1);
    if (share != WString::npos) text.erase(share + 1);
  }
  TrimTrailing(text, WIDE("\\"));
  if (text.size() < 2) return false;
  root = text + kBackslash;
  return true;
}

// `text` in the thread's ANSI code page, NUL-terminated.
std::vector<char> ToAnsi(const WString& text) {
  const int size = platform::api.WideCharToMultiByte(CP_THREAD_ACP, 0, text.c_str(), -1, nullptr,
                                                     0, nullptr, nullptr);
  std::vector<char> ansi(static_cast<std::size_t>(size > 0 ? size : 1), '\0');
  if (size > 0) {
    platform::api.WideCharToMultiByte(CP_THREAD_ACP, 0, text.c_str(), -1, ansi.data(), size,
                                      nullptr, nullptr);
  }
  return ansi;
}

}  // namespace

bool VolumeRootOf(const WCHAR* path, WString& root) {
  if (path == nullptr) return false;
  const WString text(path);
  if (text.size() < 2) return false;
  if (text[0] == kBackslash && text[1] == kBackslash) return ShareRootOf(text, root);
  // A drive path's root is its drive and one backslash; without a drive
  // (a relative path, or one that begins with a single backslash) the
  // query is made with the empty text.
  root = text[1] == WIDE(':') ? text.substr(0, 2) + kBackslash : WString();
  return true;
}

bool VolumeAnswers(const WString& root) {
  return platform::api.GetVolumeInformationW(root.c_str(), nullptr, 0, nullptr, nullptr, nullptr,
                                             nullptr, 0) != 0;
}

bool CheckVolume(const WCHAR* path) {
  WString root;
  return VolumeRootOf(path, root) && VolumeAnswers(root);
}

bool CheckWritable(const WCHAR* path) {
  if (path == nullptr) return false;
  WString folder(path);
  TrimTrailing(folder, WIDE("\\"));
  folder += kBackslash;
  platform::api.MakeSureDirectoryPathExists(ToAnsi(folder).data());

  WCHAR probe[MAX_PATH] = {};
  if (platform::api.GetTempFileNameW(path, WIDE("~ZK"), 0, probe) == 0) return false;
  platform::api.DeleteFileW(probe);
  return true;
}

}  // namespace qel
