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
//   - where a rename cannot refuse to replace and there is no link (FAT and
//     exFAT through FUSE), the real name is first taken by an exclusive
//     create, with an empty placeholder of the earliest time, and the
//     temporary file renamed over it. Where that rename loses the times
//     (fusefat), it is recorded first (rename_journal.h).
#pragma once

#include <sys/stat.h>

#include <time.h>

#include <string>
#include <utility>

#include "platform/posix/copy/rename_journal.h"
#include "platform/posix/unique_fd.h"
#include "platform/posix/win32_types.h"

namespace qel::posix {

class PartFile {
 public:
  // In the open folder `folder`, whose Linux path is `folderPath`.
  PartFile(int folder, std::string folderPath)
      : folder_(folder), folderPath_(std::move(folderPath)) {}
  ~PartFile();
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;

  // Creates the file for a card file of mode `sourceMode`. `replacing`: it
  // is to replace an existing file, so it is given a temporary name from
  // the start.
  DWORD Create(bool replacing, mode_t sourceMode);
  int fd() const { return file_.get(); }

  // Gives the file the permission bits of the source whose status is
  // `source`, less the process's umask, and its access and last-write
  // times, and closes it for writing. A file system that keeps no modes
  // is no failure; one that ignored the times is.
  // ERROR_NOT_SUPPORTED when the file system ignored the times.
  DWORD Finish(const struct stat& source);

  // Flushes the finished file's data and times to stable storage, for file
  // systems that a syncfs() of the whole does not reach.
  DWORD Flush();

  // Puts the finished file in place as `name`, replacing an existing entry
  // when `replace` is set. Without it an existing `name` is left alone and
  // the answer is ERROR_ALREADY_EXISTS.
  DWORD PutInPlace(const std::string& name, bool replace);
  // Puts the finished file in place as `name` over the empty file there
  // (what a killed copy left under the name it claimed), held locked
  // while it is replaced, or as a new file where it is gone. One that a
  // running copy holds, or that is no longer empty, stays: the answer is
  // then ERROR_ALREADY_EXISTS.
  DWORD PutInPlaceOfEmpty(const std::string& name);
  // Takes the new name `name` that PutInPlace gave it away again, where it
  // still names this file: for a copy put in place ahead of a cancel.
  void Withdraw(const std::string& name);

 private:
  DWORD CreateNamed(mode_t mode);
  DWORD SetMode(const struct stat& source, const struct stat& written);
  DWORD SetTimes(const struct stat& source, const struct stat& before);
  DWORD NameUnnamed();
  DWORD KeepTimesAfterRename(const std::string& name);
  JournaledRename Journaled(const std::string& name) const;

  int folder_;
  std::string folderPath_;
  UniqueFd file_;     // for writing, until Finish
  UniqueFd holder_;   // the same open file: holds the lock and serves linking
  std::string name_;  // the temporary name; empty while unnamed
  timespec times_[2]{};  // the access and last-write times Finish gave
  dev_t device_ = 0;     // and the drive and size it found
  off_t size_ = 0;
  bool placed_ = false;
};

// Whether `name` in `folder` is still the open file `fd`.
bool NameIsFile(int folder, const std::string& name, int fd);

// Removes from `folder` every temporary file of a copy that ended before
// its file was in place (a killed process): every ".~qel-*.part" that no
// running copy holds locked, and, where there was one, every placeholder
// that no running copy holds; first, the copies that a journal nobody
// holds proves renamed but not dated get their times
// (RepairAbandonedRenames). Best effort: what cannot be removed stays.
void RemoveAbandonedTemporaries(int folder);

}  // namespace qel::posix
