// One listing thread's probes made ahead for a probe scope
// (probe_folders.h): each file of a listing looked up where the caller
// will probe it, a moment before the caller does.
//
// Each thread that examines a listing has one, used by no other thread
// meanwhile, with its own namer and its own ProbeFolders, which opens the
// folders its files come back to and learns which are missing, as the
// caller's scope would; the scope keeps them from listing to listing.
#pragma once

#include <sys/stat.h>

#include <memory>
#include <string>

#include "platform/posix/probe_folders.h"
#include "platform/probe_scope.h"
#include "platform/win32_headers.h"

namespace qel::platform {

// A probe made ahead: its folder's Linux path, with its closing
// separator, which lives as long as the ProbesAhead; and what Stat gave.
struct ProbedAhead {
  const std::string* folder = nullptr;
  DWORD error = ERROR_SUCCESS;
  struct stat status;
};

class ProbesAhead {
 public:
  explicit ProbesAhead(std::unique_ptr<ProbedFolderNamer> namer);

  // Looks the file `file`, listed as `name` for the destination folder
  // `listingDestination`, up in the folder the namer names for it. False
  // where it names none.
  bool Probe(const std::u16string& listingDestination, const WIN32_FIND_DATAW& file,
             const std::string& name, ProbedAhead& probe);

 private:
  const std::unique_ptr<ProbedFolderNamer> namer_;
  ProbeFolders folders_;
  std::u16string folder_;  // the text of the folder in hand, its room kept
};

}  // namespace qel::platform
