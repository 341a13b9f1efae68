// A run of single-path finds made close together, as the collection's
// probes of existing destination files are.
//
// On Linux, while a scope lives on its thread, FindFirstFileW of a path
// without wildcards keeps the folders of its finds open and looks each
// further name of such a folder up relative to it, which spares the kernel
// the walk of the whole path for every file, and the library the
// conversion of the folder's text for every file. A folder that could not be
// opened is remembered as such for the names that follow in it. Each scope
// opens its folders afresh and closes them when it ends, so a folder
// replaced after a collection is never reached through a descriptor of
// the old one. On Windows a scope does nothing.
#pragma once

#ifndef _WIN32
#include <sys/stat.h>

#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/recent_texts.h"
#include "platform/win32_headers.h"
#endif

namespace qel::platform {

class ProbeScope {
 public:
#ifdef _WIN32
  ProbeScope() {}
  ~ProbeScope() {}
#else
  ProbeScope();
  ~ProbeScope();
  // Status, as stat gives it, of the entry `name` (a Linux name) of
  // `folder`, the library's text of a folder up to and with its last
  // separator. ERROR_SUCCESS, ERROR_INVALID_NAME for a folder text that
  // names no Linux path, or the error of the open or the stat.
  DWORD Stat(std::u16string_view folder, const std::string& name, struct stat& status);
  // The innermost scope of this thread, or null.
  static ProbeScope* Current();
#endif
  ProbeScope(const ProbeScope&) = delete;
  ProbeScope& operator=(const ProbeScope&) = delete;

#ifndef _WIN32
 private:
  struct Folder {
    int descriptor;  // -1 when it could not be opened
    DWORD openError;  // why not
  };

  const Folder& FolderOf(std::u16string_view folder);
  void CloseAll();

  ProbeScope* outer_;
  std::unordered_map<std::u16string, Folder> folders_;
  // Texts are the map's own keys, which stay in place until CloseAll.
  RecentTexts<std::u16string_view, const Folder*, 8> recent_;
#endif
};

}  // namespace qel::platform
