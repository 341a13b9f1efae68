// The few file operations qelcopy makes itself, on both systems. Paths
// are library text; on Linux they are POSIX paths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <set>
#include <string>
#include <string_view>

#include "text.h"

namespace qelcopy {

#ifdef _WIN32
constexpr QelChar kSeparator = L'\\';
#else
constexpr QelChar kSeparator = u'/';
#endif

// `folder`, a separator, and the ASCII `relative` path whose parts are
// separated by '/'.
Text JoinPath(const Text& folder, std::string_view relative);

// `path` made absolute against the current folder.
Text AbsolutePath(const Text& path);

bool PathExists(const Text& path);
#ifndef _WIN32
// PathExists of a Linux path as the record keeps it (UTF-8).
bool PathExists(const char* path);
#endif

// True when `a` and `b` are one existing folder, whatever the paths say
// (links, another spelling).
bool SameFolder(const Text& a, const Text& b);

// Makes the folder `path`; its parent must exist. True also when it
// exists already.
bool MakeFolder(const Text& path);

// Writes a new file (never one that exists) and gives it `lastWrite` as
// its last-write time.
bool WriteNewFile(const Text& path, const void* data, std::size_t size, std::time_t lastWrite);

// Removes the file `path`, or the empty folder `path`. False when it
// could not.
bool RemoveFile(const Text& path);
bool RemoveEmptyFolder(const Text& path);

// A new, empty folder under the system's temporary folder whose name
// starts with `prefix`; empty on failure.
Text MakeFreshTempFolder(std::string_view prefix);

#ifdef _WIN32
// The files below `folder`, by full path; empty when it cannot be listed.
std::set<Text> FilesBelow(const Text& folder);

// A folder shown as a drive of its own, as subst does: on Windows a card
// is a drive, and the library reads only drive roots. The drive lasts
// until the object goes away.
class FolderDrive {
 public:
  FolderDrive() = default;
  ~FolderDrive() { Hide(); }
  FolderDrive(const FolderDrive&) = delete;
  FolderDrive& operator=(const FolderDrive&) = delete;

  // Shows `folder` as the last free drive letter. False when no letter is
  // free or the drive does not show the folder's `probe` entry.
  bool Show(const Text& folder, std::string_view probe);
  // Removes the drive again.
  void Hide();
  const Text& root() const { return root_; }  // "X:\"

 private:
  Text letter_;  // "X:"
  Text folder_;
  Text root_;
};
#else
// `path` without its last component; empty for "/" and a single name.
Text ParentOf(const Text& path);

// True when `path` names a folder, through links.
bool IsFolder(const Text& path);

// True when PATH names a folder holding the program `name`.
bool ProgramOnPath(const char* name);
#endif

}  // namespace qelcopy
