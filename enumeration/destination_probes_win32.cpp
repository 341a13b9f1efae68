// Windows: each probe asks the system afresh, and nothing is made ahead.
#include "enumeration/destination_probes.h"

#include "enumeration/find_calls.h"

namespace qel {

class DestinationProbes::Kept {};

DestinationProbes::DestinationProbes(const DestinationFolderNamer*) {}

DestinationProbes::~DestinationProbes() = default;

DWORD DestinationProbes::Find(const WString& path, WIN32_FIND_DATAW& existing) {
  return FindThroughTable(path, existing);
}

void DestinationProbes::ExpectListing(const WString&, const WString&) {}

}  // namespace qel
