// An IFileSystem that answers from a script and counts handles, for tests.
#pragma once

#include <cstring>
#include <map>
#include <stdexcept>
#include <vector>

#include "enumeration/file_system.h"

namespace qel::test {

struct ScriptedEntry {
  WString name;
  bool isFolder = false;
};

// A handle is the search's position in searches_ plus one, so the first is 1 and 0 is not given
// out. Closed searches stay in the vector, which keeps the other handles valid and lets a second
// close be noticed.
class ScriptedFileSystem : public IFileSystem {
 public:
  // Listing answered for `pattern`; patterns without a script fail.
  std::map<WString, std::vector<ScriptedEntry>> listings;
  // FindNext throws when it would deliver an entry of this name.
  WString throwAtName;
  // Why a pattern without a listing fails (else ERROR_PATH_NOT_FOUND), and
  // listings that end on an error rather than at their true end.
  std::map<WString, DWORD> failures;
  std::map<WString, DWORD> endErrors;

  int openSearches = 0;
  int maxOpenSearches = 0;
  int validStarts = 0;
  int closes = 0;
  int closesOfUnknownHandles = 0;

  int IsInvalidHandle(const HANDLE* handle) override { return *handle == INVALID_HANDLE_VALUE; }

  HANDLE FindFirst(const WCHAR* pattern, WIN32_FIND_DATAW* findData) override {
    const auto listing = listings.find(pattern);
    // A scripted but empty listing fails like a missing one, because a successful FindFirst has to
    // deliver an entry.
    if (listing == listings.end() || listing->second.empty()) {
      const auto failure = failures.find(pattern);
      lastError_ = failure != failures.end() ? failure->second : ERROR_PATH_NOT_FOUND;
      return INVALID_HANDLE_VALUE;
    }
    const auto endError = endErrors.find(pattern);
    // The search points into listings instead of copying, so a listing must not be changed or
    // erased while it is being read. Adding other patterns is harmless, as map nodes do not move.
    searches_.push_back(
        {&listing->second, 0, true, endError != endErrors.end() ? endError->second : ERROR_NO_MORE_FILES});
    ++validStarts;
    maxOpenSearches = std::max(maxOpenSearches, ++openSearches);
    Deliver(searches_.back(), findData);
    return reinterpret_cast<HANDLE>(searches_.size());
  }

  BOOL FindNext(HANDLE handle, WIN32_FIND_DATAW* findData) override {
    // A handle that was not given out throws here; 0 wraps to the largest index and so throws too.
    Search& search = searches_.at(reinterpret_cast<std::size_t>(handle) - 1);
    // With two entries, the first call moves to index 1 and delivers it; the second reaches 2 and
    // reports endError.
    if (++search.next >= search.entries->size()) {
      lastError_ = search.endError;
      return FALSE;
    }
    if ((*search.entries)[search.next].name == throwAtName) throw std::runtime_error("scripted");
    Deliver(search, findData);
    return TRUE;
  }

  BOOL FindClose(HANDLE handle) override {
    const std::size_t index = reinterpret_cast<std::size_t>(handle);
    // Zero is tested before the subtraction. A handle already closed counts as unknown, so a
    // double close shows up in the counters.
    if (index == 0 || index > searches_.size() || !searches_[index - 1].open) {
      ++closesOfUnknownHandles;
      return FALSE;
    }
    searches_[index - 1].open = false;
    --openSearches;
    ++closes;
    return TRUE;
  }

  WString GetSeparator() override { return WIDE("\\"); }
  DWORD GetLastFindError() override { return lastError_; }

 private:
  struct Search {
    const std::vector<ScriptedEntry>* entries;
    std::size_t next;
    bool open;
    DWORD endError;
  };

  static void Deliver(const Search& search, WIN32_FIND_DATAW* findData) {
    const ScriptedEntry& entry = (*search.entries)[search.next];
    // Clearing first leaves sizes and times zero and drops what an earlier entry put in the same
    // record.
    std::memset(findData, 0, sizeof *findData);
    findData->dwFileAttributes = entry.isFolder ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
    // Copies the terminator as well; name and terminator must fit in cFileName, as the length is
    // not checked.
    std::memcpy(findData->cFileName, entry.name.c_str(), (entry.name.size() + 1) * sizeof(WCHAR));
  }

  std::vector<Search> searches_;
  DWORD lastError_ = ERROR_SUCCESS;
};

}  // namespace qel::test
