// Windows: a probe scope keeps nothing; each find asks the system afresh.
#include "platform/probe_scope.h"

namespace qel::platform {

class ProbeFolders {};

ProbeScope::ProbeScope() = default;

ProbeScope::~ProbeScope() = default;

}  // namespace qel::platform
