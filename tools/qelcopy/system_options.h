// The parts of the command line that differ between the systems: the
// options only the Linux copy engine can serve, and the lines of --help
// that tell of them. options.cpp reads the command line with these;
// options_win32.cpp and options_posix.cpp each give one system's.
#pragma once

#include <string>
#include <vector>

#include "options.h"

namespace qelcopy {

// An option that takes no value.
struct Flag {
  const char* name;
  void (*set)(Options& options);
};

// An option that takes a value: `set` is false on a bad value, which
// `error` then describes.
struct ValueOption {
  const char* name;
  bool (*set)(const Text& value, Options& options, std::string& error);
};

// This system's own options, beyond the ones both systems take.
const std::vector<Flag>& SystemFlags();
const std::vector<ValueOption>& SystemValueOptions();

// Why this system refuses `name`, an option the other system takes;
// empty when it does not refuse it.
std::string RefusalOf(const Text& name);

// The lines of --help that differ between the systems.
struct SystemUsage {
  const char* source;            // what SOURCE is, after the description
  const char* overwriteChoices;  // the --overwrite choices after keep-both
  const char* options;           // this system's own options, after --open
  const char* exitStatus3;       // what exit status 3 means
};
extern const SystemUsage kSystemUsage;

}  // namespace qelcopy
