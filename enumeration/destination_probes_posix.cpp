/*
 * Answers each probe of a destination path by splitting it into folder and name and asking the
 * kept folders for the name's status. ExpectListing notes which card folder is listed next and
 * where its files go; a listing of that folder then takes one Ahead per thread, which probes with
 * its own namer and folders.
 */
#include "enumeration/destination_probes_posix.h"

#include <sys/stat.h>

#include <utility>

#include "enumeration/find_calls.h"
#include "platform/posix/find_record.h"
#include "platform/posix/folder_listing.h"
#include "platform/posix/path_names.h"

namespace qel {

DestinationProbes::DestinationProbes(const DestinationFolderNamer* namer)
    : kept_(std::make_unique<Kept>(namer)) {}

DestinationProbes::~DestinationProbes() = default;

DWORD DestinationProbes::Find(const WString& path, WIN32_FIND_DATAW& existing) {
  return kept_->Find(path, existing);
}

void DestinationProbes::ExpectListing(const WString& cardFolder, const WString& destinationFolder) {
  kept_->ExpectListing(cardFolder, destinationFolder);
}

DWORD DestinationProbes::Kept::Find(const WString& path, WIN32_FIND_DATAW& existing) {
  // "D:\Out\a.jpg" splits at 7 into "D:\Out\" and "a.jpg". With no separator, npos + 1 wraps to 0,
  // the folder is empty and the table's find call answers.
  const std::size_t nameStart = path.find_last_of(WIDE("\\/")) + 1;
  const WStringView folder = WStringView(path).substr(0, nameStart);
  const WStringView name = WStringView(path).substr(nameStart);
  // A path of a folder alone, or of a pattern, is no probe of a name.
  if (!FindCallsAreTheSystems() || folder.empty() || name.empty() || posix::HasWildcard(name)) {
    return FindThroughTable(path, existing);
  }
  std::string posixName;
  if (!posix::PathToPosix(name, posixName)) return ERROR_INVALID_NAME;
  struct stat status;
  if (const DWORD error = folders_.Stat(folder, posixName, status)) return error;
  return posix::FillRecord(posixName, status, existing) ? ERROR_SUCCESS : ERROR_FILENAME_EXCED_RANGE;
}

void DestinationProbes::Kept::ExpectListing(const WString& cardFolder,
                                            const WString& destinationFolder) {
  // Forgets the previous announcement first, so one that cannot be used leaves no folder expected.
  expectedCardFolder_.clear();
  // Listed as the walk lists it.
  if (namer_ == nullptr ||
      posix::ListedFolderOf(cardFolder + WIDE("/*"), expectedCardFolder_) != ERROR_SUCCESS) {
    expectedCardFolder_.clear();
    return;
  }
  expectedDestination_.assign(destinationFolder);
}

const WString* DestinationProbes::Kept::ExpectedDestinationFor(const std::string& listedFolder) const {
  // An empty folder stands for no announcement, so it must not match.
  return !expectedCardFolder_.empty() && listedFolder == expectedCardFolder_ ? &expectedDestination_
                                                                             : nullptr;
}

// Fills the slots up to `slot`. Each Ahead is held by pointer, so references given out earlier
// stay valid when the vector grows. Needs a namer, which an expected listing implies.
DestinationProbes::Kept::Ahead& DestinationProbes::Kept::AheadFor(std::size_t slot) {
  while (ahead_.size() <= slot) ahead_.push_back(std::make_unique<Ahead>(namer_->Copy()));
  return *ahead_[slot];
}

DestinationProbes::Kept::Ahead::Ahead(std::unique_ptr<DestinationFolderNamer> namer)
    : namer_(std::move(namer)) {}

bool DestinationProbes::Kept::Ahead::Probe(const WString& listingDestination,
                                           const WIN32_FIND_DATAW& file, const std::string& name,
                                           platform::ProbedAhead& probe) {
  if (!namer_->FolderOf(listingDestination, file, folder_)) return false;
  // A failed lookup is an answer too: its error is kept in the probe and the result is still true.
  probe.error = folders_.Stat(folder_, name, probe.status, &probe.folder);
  return true;
}

}  // namespace qel
