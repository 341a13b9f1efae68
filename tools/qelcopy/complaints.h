// Messages to the user on stderr.
#pragma once

#include <string>

namespace qelcopy {

// "qelcopy: MESSAGE" on stderr, after stdout is flushed so that the two
// streams keep their order on one terminal.
void Complain(const std::string& message);

// Complains and gives the exit status of a failed run.
int Fail(const std::string& message);

}  // namespace qelcopy
