// The destination folder of each card file of a collection: its card
// folder's mirror, or its date folder below the destination root.
#pragma once

#include <memory>

#include "dates_and_checks/card_clock.h"
#include "dates_and_checks/date_names.h"
#include "platform/wide_text.h"

namespace qel {

class DestinationFolderNamer {
 public:
  // Mirrored folders; or, with `datePattern`, date folders below `root`
  // named by that pattern from the files' times as the card's `clock`
  // keeps them.
  void Reset(const WString& root, const WString* datePattern, const CardClock& clock);

  // The folder, with its closing separator, into which `file` of a card
  // folder mirrored as `listingDestination` goes; false where its date
  // cannot be told.
  bool FolderOf(const WString& listingDestination, const WIN32_FIND_DATAW& file, WString& folder);
  // With date folders: the folder, with its closing separator, of the
  // local calendar date `day`; false where it cannot be named.
  bool FolderOfDay(const SYSTEMTIME& day, WString& folder);

  // One that names as this one does, for another thread.
  std::unique_ptr<DestinationFolderNamer> Copy() const;

 private:
  // The date folder named `date` below the root; false for no name.
  bool DateFolder(const WString& date, WString& folder) const;

  WString root_;
  bool byDate_ = false;
  WString datePattern_;
  CardClock clock_;
  FileDateNames dateNames_;
};

}  // namespace qel
