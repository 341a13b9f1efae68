#include "dates_and_checks/volume_checks.h"

#include <vector>

#include "platform/host_paths.h"
#include "platform/platform_calls.h"

namespace qel {

namespace {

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

bool VolumeAnswers(const WString& root) {
  return platform::api.GetVolumeInformationW(root.c_str(), nullptr, 0, nullptr, nullptr, nullptr,
                                             nullptr, 0) != 0;
}

bool CheckWritable(const WCHAR* path) {
  if (path == nullptr) return false;
  WString folder(path);
  TrimTrailing(folder, WIDE("\\"));
  folder += WIDE('\\');
  MakeFolders(folder);

  std::vector<WCHAR> probe(platform::kLongestPath, WCHAR{0});
  if (platform::api.GetTempFileNameW(path, WIDE("~ZK"), 0, probe.data()) == 0) return false;
  platform::api.DeleteFileW(probe.data());
  return true;
}

}  // namespace qel
