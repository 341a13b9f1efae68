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

// The writable probe's name: "~ZK", its number in one to four hex digits,
// ".TMP", as GetTempFileNameW makes it.
constexpr WCHAR kProbePrefix[] = WIDE("~ZK");

bool IsHexDigit(WCHAR unit) {
  return (unit >= WIDE('0') && unit <= WIDE('9')) || (unit >= WIDE('A') && unit <= WIDE('F')) ||
         (unit >= WIDE('a') && unit <= WIDE('f'));
}

bool IsProbeName(WStringView name) {
  const WStringView prefix(kProbePrefix);
  const WStringView suffix(WIDE(".TMP"));
  if (name.size() < prefix.size() + 1 + suffix.size() ||
      name.size() > prefix.size() + 4 + suffix.size() || name.substr(0, prefix.size()) != prefix) {
    return false;
  }
  const WStringView number = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
  for (const WCHAR unit : number) {
    if (!IsHexDigit(unit)) return false;
  }
  const WStringView end = name.substr(name.size() - suffix.size());
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    if ((end[i] | 0x20) != (suffix[i] | 0x20)) return false;
  }
  return true;
}

// Removes the probes that transfers killed between making and removing
// theirs left in `folder` (with its closing separator): empty files of
// the probe's name. A probe another transfer holds at that moment goes
// too; that transfer has learnt what it made it for.
void RemoveAbandonedProbes(const WString& folder) {
  WIN32_FIND_DATAW found;
  const HANDLE find = platform::api.FindFirstFileW((folder + WIDE("*")).c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && found.nFileSizeHigh == 0 &&
        found.nFileSizeLow == 0 && IsProbeName(found.cFileName)) {
      platform::api.DeleteFileW((folder + found.cFileName).c_str());
    }
  } while (platform::api.FindNextFileW(find, &found));
  platform::api.FindClose(find);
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
  RemoveAbandonedProbes(folder);

  std::vector<WCHAR> probe(platform::kLongestPath, WCHAR{0});
  if (platform::api.GetTempFileNameW(path, WIDE("~ZK"), 0, probe.data()) == 0) return false;
  platform::api.DeleteFileW(probe.data());
  return true;
}

}  // namespace qel
