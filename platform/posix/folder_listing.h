// A folder listed as FindFirstFileW and FindNextFileW list it, step by
// step, for the find functions and for listings read ahead
// (listing_read_ahead.h).
//
// A listing passes over symbolic links: what a card's link points to may
// lie anywhere on the computer, and only what is on the card is taken. (The
// listed folder itself may be a link; whoever named it chose it.)
//
// Each entry is examined after readdir names it. An entry that cannot be
// examined (a FAT driver that lists a name it cannot find again answers
// ENOENT) is part of the folder that was not read: its step fails with its
// error and its name in the record, and the next step goes on with the
// entry after it. So that every such entry comes through a step, the
// folder's own "." entry comes first, with the open, as Windows lists a
// folder. Anything else that keeps an entry out of the listing, or ends it
// early, is kept: the listing then ends with that error in place of
// ERROR_NO_MORE_FILES, so that its caller knows the folder was not read
// whole.
#pragma once

#include <dirent.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/posix/listing_read_ahead.h"
#include "platform/posix/win32_types.h"

namespace qel::posix {

// The Linux path, with its closing separator ("." for none), of the folder
// that `pattern` lists: a pattern whose last component is "*".
// ERROR_SUCCESS, or the error FindFirstFileW fails with for it:
// ERROR_INVALID_NAME for a folder that holds a wildcard or names no Linux
// path, ERROR_INVALID_PARAMETER for any other last component.
DWORD ListedFolderOf(std::u16string_view pattern, std::string& folder);

// True where `examination` put a file, no folder, in `record`.
bool IsFileRecord(const Examination& examination, const WIN32_FIND_DATAW& record);

class FolderListing {
 public:
  // Opens the folder at the Linux path `folder` and fills `record` with its
  // own "." entry. Null, with `error` set as FindFirstFileW sets it, where
  // the folder cannot be listed.
  static std::unique_ptr<FolderListing> Open(const std::string& folder, WIN32_FIND_DATAW& record,
                                             DWORD& error);
  ~FolderListing();
  FolderListing(const FolderListing&) = delete;
  FolderListing& operator=(const FolderListing&) = delete;

  // The path it was opened with.
  const std::string& path() const { return path_; }

  // The listing's next name that is not "." and not known to be a link; at
  // its end false, with the error that ended it early, or 0. One thread at
  // a time.
  bool NextName(ListedName& listed, DWORD& endError);
  // Examines the entry `listed` into `record`; for an entry that cannot be
  // examined, only its name. Where `file` is given, a file (no folder) in
  // the record is also opened for reading into it, as OpenForReading opens
  // it (INVALID_HANDLE_VALUE where it cannot be), and any other entry
  // leaves it INVALID_HANDLE_VALUE. Any thread.
  Examination Examine(const ListedName& listed, WIN32_FIND_DATAW& record,
                      HANDLE* file = nullptr) const;
  // The next name, examined on the caller's thread, as Examine does.
  Examination ReadNext(WIN32_FIND_DATAW& record, HANDLE* file = nullptr);
  // Opens the file `name` of the folder for reading, as CreateFileW does:
  // a handle for ReadFile and CloseHandle, or INVALID_HANDLE_VALUE. Any
  // thread.
  HANDLE OpenForReading(const std::string& name) const;

  // What the step that examined the next entry so gives its caller:
  // nothing where the listing passes the entry over, ERROR_SUCCESS for an
  // entry in the record, else the error the step fails with: that of an
  // entry that could not be examined, or at the end ERROR_NO_MORE_FILES or
  // the first error that kept an entry out.
  std::optional<DWORD> Take(const Examination& examination);

 private:
  FolderListing(DIR* dir, std::string path) : dir_(dir), path_(std::move(path)) {}
  // Examines the entry `listed` by its name alone.
  Examination Stat(const ListedName& listed, WIN32_FIND_DATAW& record) const;
  void KeepFirstError(DWORD error);

  DIR* const dir_;
  const std::string path_;
  DWORD end_ = ERROR_NO_MORE_FILES;
  ListedName oneByOne_;  // the name in hand while read on the caller's thread, its room kept
};

}  // namespace qel::posix
