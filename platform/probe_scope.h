// A run of single-path finds made close together, as the collection's
// probes of existing destination files are.
//
// On Linux, while a scope lives on its thread, FindFirstFileW of a path
// without wildcards keeps the folder of its last find open and looks the
// next name of that folder up relative to it, which spares the kernel the
// walk of the whole path for every file. A folder that could not be
// opened is remembered as such for the names that follow it. Each scope
// opens its folders afresh and closes them when it ends, so a folder
// replaced after a collection is never reached through a descriptor of
// the old one. On Windows a scope does nothing.
#pragma once

#ifndef _WIN32
#include <sys/stat.h>

#include <string>
#include <string_view>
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
  // Status of `path` as stat gives it, found relative to its folder.
  int Stat(const std::string& path, struct stat& status);
  // The innermost scope of this thread, or null.
  static ProbeScope* Current();
#endif
  ProbeScope(const ProbeScope&) = delete;
  ProbeScope& operator=(const ProbeScope&) = delete;

#ifndef _WIN32
 private:
  void Open(std::string_view folder);

  ProbeScope* outer_;
  std::string folder_;  // the folder of the last find
  int descriptor_ = -1;
  int openError_ = 0;   // errno of a folder that could not be opened
#endif
};

}  // namespace qel::platform
