// What a probe scope (platform/probe_scope.h) keeps on Linux: the folders
// of its finds, open.
//
// FindFirstFileW of a path without wildcards, inside a scope, looks each
// further name of a folder up relative to the folder's descriptor, which
// spares the kernel the walk of the whole path for every file, and the
// library the conversion of the folder's text for every file. A folder that
// could not be opened is remembered as such for the names that follow in
// it.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/recent_texts.h"
#include "platform/win32_headers.h"

namespace qel::platform {

class ProbeFolders {
 public:
  ProbeFolders();
  ~ProbeFolders();
  ProbeFolders(const ProbeFolders&) = delete;
  ProbeFolders& operator=(const ProbeFolders&) = delete;

  // Status, as stat gives it, of the entry `name` (a Linux name) of
  // `folder`, the library's text of a folder up to and with its last
  // separator. ERROR_SUCCESS, ERROR_INVALID_NAME for a folder text that
  // names no Linux path, or the error of the open or the stat.
  DWORD Stat(std::u16string_view folder, const std::string& name, struct stat& status);

  // Those of the innermost scope of this thread, or null.
  static ProbeFolders* Current();

 private:
  struct Folder {
    int descriptor;   // -1 when it could not be opened
    DWORD openError;  // why not
  };

  const Folder& FolderOf(std::u16string_view folder);
  void CloseAll();

  ProbeFolders* outer_;
  std::unordered_map<std::u16string, Folder> folders_;
  // Texts are the map's own keys, which stay in place until CloseAll.
  RecentTexts<std::u16string_view, const Folder*, 8> recent_;
};

}  // namespace qel::platform
