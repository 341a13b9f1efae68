// The command line: qelcopy [options] [SOURCE DESTINATION].
#pragma once

#include <string>
#include <vector>

#include "qelman.h"
#include "text.h"

namespace qelcopy {

struct Options {
  TransferOptions transfer{QEL_FOLDERS_BY_DAY, 0, 0, {0, 0}, 0, QEL_OVERWRITE_ASK};
  bool openFolder = false;
  bool dryRun = false;
  bool writeSample = false;  // write the sample card into SOURCE first
  bool showHelp = false;
  bool showVersion = false;
  Text source;  // SOURCE and DESTINATION, both empty when not given
  Text destination;
};

// Reads the arguments that follow the program's name. False on a usage
// error, which `error` then describes.
bool ParseOptions(const std::vector<Text>& arguments, Options& options, std::string& error);

// The text of --help.
const char* UsageText();

}  // namespace qelcopy
