// Windows: a probe scope keeps nothing; each find asks the system afresh.
#include "platform/probe_scope.h"

namespace qel::platform {

class ProbeFolders {};

ProbeScope::ProbeScope(MakeProbedFolderNamer) {}

ProbeScope::~ProbeScope() = default;

void ProbeScope::ExpectProbes(const std::basic_string<WCHAR>&, const std::basic_string<WCHAR>&) {}

}  // namespace qel::platform
