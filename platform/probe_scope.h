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

#include <functional>
#include <memory>
#include <string>

#include "platform/win32_headers.h"

namespace qel::platform {

// What a scope keeps; each platform's own.
class ProbeFolders;

// Names the folder in which the caller will probe the name of a listed
// file, as the caller's own walk would: for a file of a listing whose
// files keep the listing's destination folder, that folder; for files
// sorted into date folders, the file's date folder.
class ProbedFolderNamer {
 public:
  virtual ~ProbedFolderNamer() = default;
  // Puts into `folder` the text of the folder, with its closing
  // separator, in which the name of `file`, listed for the destination
  // folder `listingDestination`, is probed; false where it has none.
  virtual bool FolderOf(const std::basic_string<WCHAR>& listingDestination,
                        const WIN32_FIND_DATAW& file, std::basic_string<WCHAR>& folder) = 0;
};

// Makes a namer that names as the caller's does; called on the thread of
// the scope, each namer then used by one thread at a time.
using MakeProbedFolderNamer = std::function<std::unique_ptr<ProbedFolderNamer>()>;

class ProbeScope {
 public:
  // With `makeNamer`, listings that ExpectProbes announces may be met by
  // probes made ahead, in the folders such namers name.
  explicit ProbeScope(MakeProbedFolderNamer makeNamer = nullptr);
  ~ProbeScope();
  ProbeScope(const ProbeScope&) = delete;
  ProbeScope& operator=(const ProbeScope&) = delete;

  // Tells the innermost scope of this thread, where there is one, that
  // the listing of `cardFolder` that follows, whose files' destination is
  // `destinationFolder` (texts without a closing separator), is met by a
  // probe of each file's name in the folder the scope's namer names for
  // it: the platform may look each name up there while it lists the
  // folder.
  static void ExpectProbes(const std::basic_string<WCHAR>& cardFolder,
                           const std::basic_string<WCHAR>& destinationFolder);

 private:
  std::unique_ptr<ProbeFolders> folders_;
};

}  // namespace qel::platform
