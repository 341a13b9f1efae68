// An IFileSystem over the machine's own listings that hands each listing
// out sorted by name, forwards or backwards: a card listed in one order on
// one system and in the other on another.
#pragma once

#include <algorithm>
#include <vector>

#include "enumeration/file_system_local.h"

namespace qel::test {

class OrderedFileSystem : public IFileSystem {
 public:
  explicit OrderedFileSystem(bool backwards) : backwards_(backwards) {}

  int IsInvalidHandle(const HANDLE* handle) override { return *handle == INVALID_HANDLE_VALUE; }

  HANDLE FindFirst(const WCHAR* pattern, WIN32_FIND_DATAW* findData) override {
    Listing listing;
    HANDLE local = local_.FindFirst(pattern, findData);
    if (local_.IsInvalidHandle(&local)) return INVALID_HANDLE_VALUE;
    do {
      listing.entries.push_back(*findData);
    } while (local_.FindNext(local, findData));
    local_.FindClose(local);
    std::sort(listing.entries.begin(), listing.entries.end(), [this](const auto& a, const auto& b) {
      const WStringView left(a.cFileName);
      const WStringView right(b.cFileName);
      return backwards_ ? right < left : left < right;
    });
    *findData = listing.entries.front();
    listings_.push_back(std::move(listing));
    return reinterpret_cast<HANDLE>(listings_.size());
  }

  BOOL FindNext(HANDLE handle, WIN32_FIND_DATAW* findData) override {
    Listing& listing = listings_.at(reinterpret_cast<std::size_t>(handle) - 1);
    if (++listing.next >= listing.entries.size()) return FALSE;
    *findData = listing.entries[listing.next];
    return TRUE;
  }

  BOOL FindClose(HANDLE) override { return TRUE; }
  WString GetSeparator() override { return local_.GetSeparator(); }
  DWORD GetLastFindError() override { return ERROR_NO_MORE_FILES; }

 private:
  struct Listing {
    std::vector<WIN32_FIND_DATAW> entries;
    std::size_t next = 0;
  };

  const bool backwards_;
  CFileSystemLocal local_;
  std::vector<Listing> listings_;
};

}  // namespace qel::test
