// Linux: the question the copy engine asks when a destination file
// exists, put to the user on the terminal, with both files' sizes and
// last-write times.
#pragma once

#include <string>

namespace qelcopy {

enum class ReplaceAnswer {
  kReplace,
  kSkip,
  kReplaceAll,
  kSkipAll,
  kQuit,      // cancel the copy (also Ctrl-C at the question)
  kNoAnswer,  // the input ended: nobody is there to answer
};

// Asks on stderr and reads the answer from stdin, asking again after an
// answer it does not know. The paths are Linux paths.
ReplaceAnswer AskReplace(const std::string& source, const std::string& destination);

}  // namespace qelcopy
