/*
 * Looks a listed file up in two steps: the namer picks its folder, then the thread's ProbeFolders
 * stats the name there.
 */
#include "platform/posix/probes_ahead.h"

#include <utility>

namespace qel::platform {

ProbesAhead::ProbesAhead(std::unique_ptr<ProbedFolderNamer> namer)
    : namer_(std::move(namer)), folders_(ProbeFolders::ForListingThread{}) {}

bool ProbesAhead::Probe(const std::u16string& listingDestination, const WIN32_FIND_DATAW& file,
                        const std::string& name, ProbedAhead& probe) {
  if (!namer_->FolderOf(listingDestination, file, folder_)) return false;
  probe.error = folders_.Stat(folder_, name, probe.status, &probe.folder);
  // True means only that a folder was named; how the lookup went is in probe.error.
  return true;
}

}  // namespace qel::platform
