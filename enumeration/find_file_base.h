// Depth-first walk of a source folder tree, mirrored below a destination.
#pragma once

#include <cstdint>
#include <vector>

#include "enumeration/file_system.h"
#include "platform/wide_text.h"
#include "qelman.h"

namespace qel {

// The walk's own result when it found the stop flag set.
constexpr QelTransferResult kWalkStopped = 1;
// Deepest level that may be listed; a subfolder below it ends the walk.
constexpr std::int32_t kMaxWalkDepth = 31;

class CFindFileBase {
 public:
  // Called for each accepted file of a listing, while its folder's search
  // is open. `sourceFolder` and `destinationFolder` never end in a
  // separator; `findData` is valid only during the call. 0 goes on; any
  // other value ends the whole walk with that value.
  virtual QelTransferResult OnFindFile(const WString& sourceFolder,
                                       const WString& destinationFolder,
                                       const WIN32_FIND_DATAW& findData,
                                       std::int32_t* stopFlag) = 0;
  virtual ~CFindFileBase() = default;

  // Called before a folder is listed, with the paths its files are
  // reported with.
  virtual void OnListingFolder(const WString& /*sourceFolder*/,
                               const WString& /*destinationFolder*/) {}
  // Called when a folder's listing has ended and its search is closed,
  // before any of its subfolders is entered, unless a callback or the
  // stop flag ended the walk. 0 goes on; any other value ends the whole
  // walk with that value.
  virtual QelTransferResult OnListingDone(const WString& /*sourceFolder*/,
                                          const WString& /*destinationFolder*/) {
    return 0;
  }
  // Asked before a subfolder is entered, with its source path; false
  // passes it over. Every folder is entered unless a subclass says no.
  virtual bool EntersFolder(const WString& sourcePath);
  // Called for a folder that could not be listed, or whose listing ended
  // on an error, with the platform's error; the walk goes on without it.
  // A folder that is simply not there is no such folder.
  virtual void OnFolderUnreadable(const WString& sourcePath, DWORD error);
  // Called for an entry that a listing showed but could not examine (the
  // Linux layer's FindNext fails with its error and its name in the
  // record); the listing goes on after it.
  virtual void OnEntryUnreadable(const WString& sourcePath, DWORD error);

  // Walks the folder at `depth`: at 0 the top folders themselves (trimmed
  // of trailing "/\*?"), below that the subfolder `findData` of the given
  // folders. An empty `extensions` accepts every file. Returns 0, kWalkStopped,
  // QEL_RESULT_FOLDERS_TOO_DEEP or the callback's nonzero result.
  // `stopFlag`: always 0 in a transfer; part of the interface.
  QelTransferResult FindFiles(const WString& sourceFolder, const WString& destinationFolder,
                              const WIN32_FIND_DATAW& findData,
                              const std::vector<WString>& extensions, std::int32_t* stopFlag,
                              IFileSystem& fileSystem, std::int32_t depth);

 private:
  QelTransferResult ListFolder(const WString& sourcePath, const WString& destinationPath,
                               const std::vector<WString>& extensions, std::int32_t* stopFlag,
                               IFileSystem& fileSystem,
                               std::vector<WIN32_FIND_DATAW>& subfolders);
  // Clears `record` and fills it with the listing's next entry that could
  // be examined; false at the listing's end.
  bool NextEntry(IFileSystem& fileSystem, HANDLE search, const WString& sourcePath,
                 WIN32_FIND_DATAW& record);
};

}  // namespace qel
