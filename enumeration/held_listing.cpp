#include "enumeration/held_listing.h"

#include <algorithm>
#include <cstring>

namespace qel {

namespace {

constexpr std::size_t kFirstFolderSlots = 64;
// The folders of a collection differ in their last names (a day's, a card
// folder's): a folder's hash is that of the last 16 units of its text,
// taken four at a time, and its length.
std::uint32_t HashOfFolder(WStringView folder) {
  constexpr std::size_t kWords = 4;
  constexpr std::size_t kUnitsAWord = sizeof(std::uint64_t) / sizeof(WCHAR);
  std::uint64_t words[kWords] = {};
  const std::size_t units = std::min(folder.size(), kWords * kUnitsAWord);
  std::memcpy(words, folder.data() + folder.size() - units, units * sizeof(WCHAR));
  const std::uint64_t hash = (words[0] * 0x9E3779B97F4A7C15ULL) ^ (words[1] * 0xC2B2AE3D27D4EB4FULL) ^
                             (words[2] * 0x165667B19E3779F9ULL) ^ (words[3] * 0x27D4EB2F165667C5ULL) ^
                             folder.size();
  return static_cast<std::uint32_t>(hash ^ (hash >> 29));
}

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
  // A camera's card lists a day's files one after the other.
  if (lastFolder_ < folders_.size() && SameUnits(folders_[lastFolder_].text, folder)) {
    return lastFolder_;
  }
  lastFolder_ = NumberOf(folder);
  return lastFolder_;
}

std::uint32_t HeldListing::NumberOf(const WString& folder) {
  if ((folders_.size() + 1) * 2 > slots_.size()) GrowSlots();
  const std::size_t mask = slots_.size() - 1;
  std::size_t slot = HashOfFolder(folder) & mask;
  for (; slots_[slot] != 0; slot = (slot + 1) & mask) {
    if (SameUnits(folders_[slots_[slot] - 1].text, folder)) return slots_[slot] - 1;
  }
  const auto number = static_cast<std::uint32_t>(folders_.size());
  folders_.push_back(Folder{texts_.Keep(folder), false});
  slots_[slot] = number + 1;
  return number;
}

void HeldListing::GrowSlots() {
  std::vector<std::uint32_t> slots(slots_.empty() ? kFirstFolderSlots : slots_.size() * 2, 0);
  const std::size_t mask = slots.size() - 1;
  for (std::uint32_t number = 0; number < folders_.size(); ++number) {
    std::size_t slot = HashOfFolder(folders_[number].text) & mask;
    while (slots[slot] != 0) slot = (slot + 1) & mask;
    slots[slot] = number + 1;
  }
  slots_.swap(slots);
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
