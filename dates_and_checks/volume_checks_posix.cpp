// Linux has no volume roots to read off a path: the destination lies on
// the file system of its nearest folder that exists, where its missing
// folders will be made.
#include "dates_and_checks/volume_checks.h"

#include "platform/platform_calls.h"

namespace qel {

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

}  // namespace qel
