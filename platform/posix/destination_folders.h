// The destination folders of one copy request.
//
// A card's files arrive folder by folder, so the latest folder stays open
// for the files that follow it. Each existing folder is cleaned of the
// temporary files of killed copies before its first copy (part_file.h).
// Each file system the folders lie on is
// remembered, so that one syncfs() per file system puts everything the
// request changed on stable storage at the end.
#pragma once

#include <sys/types.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/posix/unique_fd.h"
#include "platform/posix/win32_types.h"

namespace qel::posix {

class DestinationFolders {
 public:
  // Opens the folder `path`, first making it and its missing parents.
  // `folder` stays valid until the next call.
  DWORD Open(const std::string& path, int& folder);

  // Something was put in the latest folder.
  void MarkChanged();

  // Flushes every file system that was changed to stable storage.
  DWORD SyncChanged();

 private:
  struct FileSystem {
    dev_t device;
    UniqueFd anyFolder;  // syncfs() needs an open file on it
    bool changed;
  };

  // Makes the file system of `device`, where `folder` lies, the current one.
  DWORD Remember(dev_t device, int folder);

  std::string currentPath_;
  UniqueFd current_;
  std::size_t currentFileSystem_ = 0;
  std::vector<FileSystem> fileSystems_;
  std::set<std::pair<dev_t, ino_t>> cleaned_;  // folders, by device and inode
};

}  // namespace qel::posix
