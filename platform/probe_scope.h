// A run of single-path finds made close together, as the collection's
// probes of existing destination files are.
//
// While a scope lives on its thread, the platform may keep what it learns
// of the folders of such finds for the finds that follow (on Linux, open
// folders: platform/posix/probe_folders.h); each scope starts afresh and
// lets go of all of it when it ends, so a folder replaced after a
// collection is never reached through what was kept of the old one. On
// Windows a scope does nothing.
#pragma once

#include <memory>
#include <string>

#include "platform/win32_headers.h"

namespace qel::platform {

// What a scope keeps; each platform's own.
class ProbeFolders;

class ProbeScope {
 public:
  ProbeScope();
  ~ProbeScope();
  ProbeScope(const ProbeScope&) = delete;
  ProbeScope& operator=(const ProbeScope&) = delete;

  // Tells the innermost scope of this thread, where there is one, that
  // the listing of `cardFolder` that follows is met by a probe of each of
  // its names in `destinationFolder` (texts without a closing separator),
  // as the files of a mirrored folder are: the platform may look each name
  // up there while it lists the folder.
  static void ExpectProbes(const std::basic_string<WCHAR>& cardFolder,
                           const std::basic_string<WCHAR>& destinationFolder);

 private:
  std::unique_ptr<ProbeFolders> folders_;
};

}  // namespace qel::platform
