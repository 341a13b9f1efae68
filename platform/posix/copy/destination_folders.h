// The destination folders of one copy request.
//
// A card's files arrive folder by folder, but in a day's or a month's
// folders they alternate between a few destinations: the folders opened
// last stay open, so that returning to one costs nothing. Each existing
// folder is cleaned of the temporary files of killed copies before its
// first copy (part_file.h). Each file system the folders lie on is
// remembered, so that at the end one syncfs() per file system puts
// everything the request changed on stable storage. A FUSE driver never
// hears a syncfs(): there each copy is flushed by itself (FilesNeedSync),
// and each folder that received new names is flushed at the end.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/posix/copy/rename_journal.h"
#include "platform/posix/unique_fd.h"
#include "platform/posix/win32_types.h"

namespace qel::posix {

// How the changes on one file system ended: ERROR_SUCCESS, or the error
// that kept them from lasting and the errno behind it.
struct SyncOutcome {
  DWORD error;
  int cause;
};

class DestinationFolders {
 public:
  // Opens the folder `path`, first making it and its missing parents.
  // `folder` stays valid until the next call.
  DWORD Open(const std::string& path, int& folder);
  // Opens the folder `path` only where it is open already: false where it
  // is not. `folder` then stays valid while fewer than kMostOpen other
  // folders are opened.
  bool OpenAlready(const std::string& path, int& folder);
  // The most folders held open; the one unused longest is closed first.
  static constexpr std::size_t kMostOpen = 64;

  // Whether a file for the latest folder must be flushed by itself before
  // it is put in place: its file system does not pass a syncfs() on.
  bool FilesNeedSync() const;

  // A new name was put in the latest folder. Answers the number of its
  // file system, under which SyncChanged reports whether it lasted.
  std::size_t MarkChanged();

  // Flushes everything that was changed to stable storage. The answer
  // holds, for each file system number, how its changes ended.
  std::vector<SyncOutcome> SyncChanged();

 private:
  struct Folder {
    std::string path;
    UniqueFd fd;
    std::size_t fileSystem;  // in fileSystems_
  };

  struct FileSystem {
    dev_t device;
    UniqueFd anyFolder;  // syncfs() needs an open file on it
    bool changed;
    bool syncfsReaches;  // false: flush files and folders one by one
    std::set<std::string> namedFolders;  // received new names, where !syncfsReaches
  };

  // Opens (and makes, if missing) a folder that is not open yet.
  DWORD OpenNew(const std::string& path, Folder& opened);

  // The index of the file system of `device`, where `folder` lies.
  DWORD Remember(dev_t device, int folder, std::size_t& index);

  // Flushes the changes on `fileSystem`: the error, or ERROR_SUCCESS.
  static DWORD Sync(FileSystem& fileSystem);

  std::vector<Folder> open_;  // the latest first
  std::vector<FileSystem> fileSystems_;
  std::set<std::pair<dev_t, ino_t>> cleaned_;  // folders, by device and inode
  // The request's renames are recorded where they may lose the times.
  RenameJournalRun renames_;
};

}  // namespace qel::posix
