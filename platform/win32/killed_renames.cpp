/*
 * Answers false for every path and leaves the find data unchanged.
 */
#include "platform/killed_renames.h"

namespace qel::platform {

bool DateKilledRenames(const WString&, WIN32_FIND_DATAW&) { return false; }

}  // namespace qel::platform
