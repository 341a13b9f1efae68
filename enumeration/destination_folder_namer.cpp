/*
 * Builds the folder text, closing separator included, that a file goes into. Reset chooses between
 * two ways: the listing's destination as it stands, or a date name below the root. Both date
 * lookups end in DateFolder, so they fail alike.
 */
#include "enumeration/destination_folder_namer.h"

namespace qel {

void DestinationFolderNamer::Reset(const WString& root, const WString* datePattern,
                                   const CardClock& clock) {
  root_ = root;
  byDate_ = datePattern != nullptr;
  datePattern_ = byDate_ ? *datePattern : WString();
  clock_ = clock;
  if (byDate_) dateNames_.Reset(datePattern_, clock_);
}

bool DestinationFolderNamer::FolderOf(const WString& listingDestination,
                                      const WIN32_FIND_DATAW& file, WString& folder) {
  if (!byDate_) {
    folder.assign(listingDestination);
    folder += WIDE('\\');
    return true;
  }
  return DateFolder(dateNames_.NameOf(file.ftLastWriteTime), folder);
}

bool DestinationFolderNamer::FolderOfDay(const SYSTEMTIME& day, WString& folder) {
  return DateFolder(dateNames_.NameOfLocalDate(day), folder);
}

bool DestinationFolderNamer::DateFolder(const WString& date, WString& folder) const {
  // Returns before `folder` is touched, so on false it still holds the caller's earlier text.
  if (date.empty()) return false;
  folder.assign(root_);
  folder += WIDE('\\');
  folder += date;
  folder += WIDE('\\');
  return true;
}

std::unique_ptr<DestinationFolderNamer> DestinationFolderNamer::Copy() const {
  auto copy = std::make_unique<DestinationFolderNamer>();
  // Rebuilt from the settings, so the copy has date names of its own.
  copy->Reset(root_, byDate_ ? &datePattern_ : nullptr, clock_);
  return copy;
}

}  // namespace qel
