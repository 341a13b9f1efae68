// The unfinished copy of a file in its destination folder.
//
// A copy takes its real name only once it is complete, so the real name
// never shows a partial file, and a copy killed before its end leaves
// nothing a later transfer keeps:
//   - where the folder's file system allows, the copy is written as an
//     unnamed file (O_TMPFILE) and linked under its name when complete; a
//     link never replaces an existing name, and a killed copy has no name;
//   - elsewhere, and to replace an existing file (which only a rename
//     does), it is written under a temporary name ".~qel-<hex>.part" on
//     which it holds a lock until it is in place. A later transfer into the
//     folder removes every such name that nobody holds (RemoveAbandonedTemporaries).
#pragma once

#include <sys/stat.h>

#include <string>

#include "platform/posix/unique_fd.h"
#include "platform/posix/win32_types.h"

namespace qel::posix {

class PartFile {
 public:
  explicit PartFile(int folder) : folder_(folder) {}
  ~PartFile();
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;

  // Creates the file. `replacing`: it is to replace an existing file, so it
  // is given a temporary name from the start.
  DWORD Create(bool replacing);
  int fd() const { return file_.get(); }

  // Gives the file the permission bits and the access and last-write times
  // of the source whose status is `source` and closes it for writing.
  // ERROR_NOT_SUPPORTED when the file system ignored the times.
  DWORD Finish(const struct stat& source);

  // Puts the finished file in place as `name`, replacing an existing entry
  // when `replace` is set. Without it an existing `name` is left alone and
  // the answer is ERROR_ALREADY_EXISTS.
  DWORD PutInPlace(const std::string& name, bool replace);

 private:
  DWORD CreateNamed();
  DWORD SetMode(const struct stat& source, const struct stat& written);
  DWORD SetTimes(const struct stat& source, const struct stat& before);
  DWORD NameUnnamed();

  int folder_;
  UniqueFd file_;     // for writing, until Finish
  UniqueFd holder_;   // the same open file: holds the lock and serves linking
  std::string name_;  // the temporary name; empty while unnamed
  bool placed_ = false;
};

// Removes from `folder` every temporary file of a copy that ended before
// its file was in place (a killed process): every ".~qel-*.part" that no
// running copy holds locked. Best effort: what cannot be removed stays.
void RemoveAbandonedTemporaries(int folder);

}  // namespace qel::posix
