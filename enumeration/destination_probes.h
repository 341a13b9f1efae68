// A collection's look at what already lies at each destination path it
// gives out (overwrite modes 2 and 3), as FindFirstFileW finds it.
//
// The probes come close together and go to a few folders again and again.
// On Linux they keep what they learn of those folders (open folders, new
// day folders found missing: platform/posix/probe_folders.h) for as long
// as the object lives, so a folder replaced after a collection is never
// reached through what was kept of the old one; and the local file
// system's listing of a card folder that ExpectListing announced may make
// each file's probe ahead, on the threads that examine the listing
// (file_system_local_posix.cpp). On Windows each probe asks the system
// afresh (destination_probes_win32.cpp).
#pragma once

#include <memory>

#include "enumeration/destination_folder_namer.h"
#include "platform/wide_text.h"

namespace qel {

class DestinationProbes {
 public:
  // With `namer`, which outlives this, probes may be made ahead in the
  // folders it names for each file.
  explicit DestinationProbes(const DestinationFolderNamer* namer = nullptr);
  ~DestinationProbes();
  DestinationProbes(const DestinationProbes&) = delete;
  DestinationProbes& operator=(const DestinationProbes&) = delete;

  // Fills `existing` with the find record of what is at `path`:
  // ERROR_SUCCESS, or the error FindFirstFileW fails with for it
  // (ERROR_PATH_NOT_FOUND where its folder is missing).
  DWORD Find(const WString& path, WIN32_FIND_DATAW& existing);

  // Tells that the listing of `cardFolder` that follows, whose files'
  // destination is `destinationFolder` (texts without a closing
  // separator), is met by a probe of each file's name in the folder the
  // namer names for it, in the listing's order.
  void ExpectListing(const WString& cardFolder, const WString& destinationFolder);

  // What each system keeps (destination_probes_posix.h); null on Windows.
  class Kept;
  Kept* kept() const { return kept_.get(); }

 private:
  std::unique_ptr<Kept> kept_;
};

}  // namespace qel
