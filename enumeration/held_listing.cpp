#include "enumeration/held_listing.h"

#include <algorithm>
#include <cstring>

namespace qel {

namespace {

// Equal texts, compared as bytes: the folder texts are long, and alike up
// to their last name.
bool SameUnits(WStringView a, WStringView b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(WCHAR)) == 0;
}

}  // namespace

HeldListing::Probe HeldListing::Probe::Of(DWORD error, const WIN32_FIND_DATAW& found) {
  Probe probe;
  probe.error = error;
  if (error == ERROR_SUCCESS) {
    probe.attributes = found.dwFileAttributes;
    probe.bytes = (std::uint64_t{found.nFileSizeHigh} << 32) | found.nFileSizeLow;
    probe.lastWrite = found.ftLastWriteTime;
  }
  return probe;
}

DWORD HeldListing::Probe::Into(WIN32_FIND_DATAW& found) const {
  found.dwFileAttributes = attributes;
  found.nFileSizeHigh = static_cast<DWORD>(bytes >> 32);
  found.nFileSizeLow = static_cast<DWORD>(bytes);
  found.ftLastWriteTime = lastWrite;
  return error;
}

void HeldListing::Clear() {
  groups_.Clear();
  files_.clear();
}

void HeldListing::Release() { *this = HeldListing(); }

std::uint32_t HeldListing::FolderNumber(const WString& folder) {
  // A card folder's files mostly go to the few folders of its days.
  for (const std::uint32_t recent : recentFolders_) {
    if (recent < folders_.size() && SameUnits(folders_[recent].text, folder)) return recent;
  }
  std::uint32_t number;
  const auto known = folderNumbers_.find(folder);
  if (known != folderNumbers_.end()) {
    number = known->second;
  } else {
    number = static_cast<std::uint32_t>(folders_.size());
    folders_.push_back(Folder{texts_.Keep(folder), false});
    folderNumbers_.emplace(folders_.back().text, number);
  }
  std::copy_backward(recentFolders_.begin(), recentFolders_.end() - 1, recentFolders_.end());
  recentFolders_.front() = number;
  return number;
}

void HeldListing::Add(WStringView name, bool takenAlone, const File& file) {
  groups_.Add(name, takenAlone);
  files_.push_back(file);
}

void HeldListing::RecordOf(std::uint32_t number, WIN32_FIND_DATAW& record) const {
  const File& file = files_[number];
  record.nFileSizeHigh = static_cast<DWORD>(file.bytes >> 32);
  record.nFileSizeLow = static_cast<DWORD>(file.bytes);
  record.ftLastWriteTime = file.lastWrite;
}

}  // namespace qel
