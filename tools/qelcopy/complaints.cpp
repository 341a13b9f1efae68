/*
 * Prints error messages, and lets a caller report a failure and return its status in one
 * statement.
 */
#include "complaints.h"

#include <cstdio>

#include "exit_status.h"

namespace qelcopy {

void Complain(const std::string& message) {
  std::fflush(stdout);
  std::fprintf(stderr, "qelcopy: %s\n", message.c_str());
}

int Fail(const std::string& message) {
  Complain(message);
  return kExitFailure;
}

}  // namespace qelcopy
