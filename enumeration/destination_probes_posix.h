// What a collection's destination probes (destination_probes.h) keep on
// Linux, and what the local file system's listings
// (file_system_local_posix.cpp) use to make them ahead.
//
// A listing announced by ExpectListing has each file looked up where the
// namer puts it (its mirrored folder, its date folder) on the threads
// that examine the listing, each with a prober of its own (Ahead), and
// offers each entry's answer as it hands the entry over: the probe of that
// name in that folder that comes next takes it, without a call of its
// own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "enumeration/destination_probes.h"
#include "platform/posix/probe_folders.h"
#include "platform/posix/probes_ahead.h"

namespace qel {

class DestinationProbes::Kept {
 public:
  explicit Kept(const DestinationFolderNamer* namer) : namer_(namer) {}

  DWORD Find(const WString& path, WIN32_FIND_DATAW& existing);
  void ExpectListing(const WString& cardFolder, const WString& destinationFolder);

  // One listing thread's probes made ahead: a namer and folders of its
  // own, used by one thread at a time.
  class Ahead {
   public:
    explicit Ahead(std::unique_ptr<DestinationFolderNamer> namer);
    // Looks the file `file`, listed as `name` for the destination folder
    // `listingDestination`, up in the folder the namer names for it. False
    // where it names none.
    bool Probe(const WString& listingDestination, const WIN32_FIND_DATAW& file,
               const std::string& name, platform::ProbedAhead& probe);

   private:
    const std::unique_ptr<DestinationFolderNamer> namer_;
    platform::ProbeFolders folders_{platform::ProbeFolders::ForListingThread{}};
    WString folder_;  // the text of the folder in hand, its room kept
  };

  // The destination folder that ExpectListing named for a listing of the
  // Linux folder `listedFolder` (as posix::ListedFolderOf gives it), where
  // its files can be probed ahead; else null.
  const WString* ExpectedDestinationFor(const std::string& listedFolder) const;
  // The probes made ahead by a listing's thread `slot`: made at the first
  // call, on the caller's thread, and kept, so that what they learnt of
  // the destination's folders holds from listing to listing.
  Ahead& AheadFor(std::size_t slot);
  // Offers the probe made ahead of the file listed as `name`; it answers
  // the next probe if that is of this name in this folder.
  void Offer(const std::string& name, const platform::ProbedAhead& probe) {
    folders_.OfferProbe(*probe.folder, name, probe.error, probe.status);
  }
  void WithdrawOffer() { folders_.WithdrawOffer(); }
  // The probes made so far.
  std::uint64_t probes() const { return folders_.probes(); }

 private:
  const DestinationFolderNamer* const namer_;
  platform::ProbeFolders folders_;
  std::vector<std::unique_ptr<Ahead>> ahead_;
  // The Linux folder of the card folder ExpectListing named last (empty
  // for none), and its destination folder's text.
  std::string expectedCardFolder_;
  WString expectedDestination_;
};

}  // namespace qel
