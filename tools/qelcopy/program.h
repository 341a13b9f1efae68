// The program, from the arguments that follow its name to its exit
// status; each system's entry point (main_win32.cpp, main_posix.cpp)
// hands it the arguments as library text.
#pragma once

#include <vector>

#include "text.h"

namespace qelcopy {

int Main(const std::vector<Text>& arguments);

}  // namespace qelcopy
