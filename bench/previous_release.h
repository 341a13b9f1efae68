// qelcopy and the library as an earlier commit built them, for rows that
// compare the code of now with it.
#pragma once

#include <string>

namespace bench {

// The last release tag of the source tree, or failing any, the commit
// the current speed work is measured against.
std::string DefaultPreviousRelease();

// Builds `commit` of the source tree into `work` (kept for the next run)
// and gives the path of its qelcopy; empty, with `why` said, when it
// cannot.
std::string BuildPreviousRelease(const std::string& commit, const std::string& work,
                                 std::string& why);

}  // namespace bench
