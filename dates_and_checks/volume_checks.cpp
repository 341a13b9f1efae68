#include "dates_and_checks/volume_checks.h"

#include <vector>

#include "platform/host_paths.h"
#include "platform/platform_calls.h"

namespace qel {

namespace {

constexpr WCHAR kBackslash = WIDE('\\');

#ifdef _WIN32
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
#endif

// Makes every folder of `folder` that is missing, from the root down. A
// wide call takes every name the path can hold; a folder that cannot be
// made shows later, when no file can be created in it.
void MakeFolders(const WString& folder) {
  for (std::size_t end = 1; end < folder.size(); ++end) {
    if (!IsPathSeparator(folder[end]) || IsPathSeparator(folder[end - 1]) || folder[end - 1] == WIDE(':')) {
      continue;
    }
    platform::api.CreateDirectoryW(folder.substr(0, end).c_str(), nullptr);
  }
}

}  // namespace

#ifdef _WIN32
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
#endif

bool VolumeAnswers(const WString& root) {
  return platform::api.GetVolumeInformationW(root.c_str(), nullptr, 0, nullptr, nullptr, nullptr,
                                             nullptr, 0) != 0;
}

#ifdef _WIN32
bool CheckVolume(const WCHAR* path) {
  WString root;
  return VolumeRootOf(path, root) && VolumeAnswers(root);
}
#else
// Linux has no volume roots to read off a path: the destination lies on
// the file system of its nearest folder that exists, where its missing
// folders will be made.
bool CheckVolume(const WCHAR* path) {
  if (path == nullptr || *path == 0) return false;
  WString folder(path);
  while (!VolumeAnswers(folder)) {
    const DWORD error = platform::api.GetLastError();
    if (error != ERROR_PATH_NOT_FOUND && error != ERROR_FILE_NOT_FOUND) return false;
    const std::size_t slash = folder.find_last_of(WIDE('/'));
    const WString parent = slash == WString::npos ? WString(WIDE(".")) : folder.substr(0, slash ? slash : 1);
    if (parent == folder) return false;
    folder = parent;
  }
  return true;
}
#endif

bool CheckWritable(const WCHAR* path) {
  if (path == nullptr) return false;
  WString folder(path);
  TrimTrailing(folder, WIDE("\\"));
  folder += kBackslash;
  MakeFolders(folder);

  std::vector<WCHAR> probe(platform::kLongestPath, WCHAR{0});
  if (platform::api.GetTempFileNameW(path, WIDE("~ZK"), 0, probe.data()) == 0) return false;
  platform::api.DeleteFileW(probe.data());
  return true;
}

}  // namespace qel
