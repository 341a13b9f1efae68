// The command line: qelcopy [options] [SOURCE DESTINATION].
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qelman.h"
#include "text.h"

namespace qelcopy {

// What to do with a card file whose destination exists.
enum class Overwrite {
  kKeepBoth,      // a different file keeps its name, the card file takes "NAME (2)"
  kAsk,           // ask on a terminal; without one keep the destination
  kReplace,       // replace it
  kUpdate,        // replace it only with a newer card file
  kSkipNotOlder,  // leave out card files not newer; ask about the rest
};

enum class Verbosity { kQuiet, kNormal, kVerbose };

struct Options {
  TransferOptions transfer{QEL_FOLDERS_BY_DAY, 0, 0, {0, 0}, 0, QEL_OVERWRITE_KEEP_BOTH};
  // A photographer's importer: folders by the date each file was taken,
  // sidecars with their photo.
  QelTransferExtras extras{sizeof(QelTransferExtras), QEL_DATE_TAKEN, QEL_FOLDER_NAMES_LOCALE,
                           QEL_SIDECARS_WITH_PHOTO};
  Overwrite overwrite = Overwrite::kKeepBoth;
  Verbosity verbosity = Verbosity::kNormal;
  bool json = false;  // one JSON object on stdout at the end
  bool openFolder = false;
  bool dryRun = false;
  bool writeSample = false;  // write the sample card into SOURCE first
  bool showHelp = false;
  bool showVersion = false;
  bool verify = false;       // read every copy back and compare (Linux)
  bool mhl = false;          // keep a media hash history in each destination; implies verify (Linux)
  std::vector<Text> backups;  // --backup folders, absolute once prepared (Linux)
  Text source;  // SOURCE and DESTINATION, both empty when not given
  Text destination;
};

// Reads the arguments that follow the program's name. False on a usage
// error, which `error` then describes.
bool ParseOptions(const std::vector<Text>& arguments, Options& options, std::string& error);

// The names the command line uses for a folder mode, an overwrite choice,
// a date source, a folder naming and the chosen types ("jpg,png"; empty when every file is copied).
const char* FolderModeName(std::uint32_t folderMode);
const char* OverwriteName(Overwrite overwrite);
const char* DateSourceName(std::uint32_t dateSource);
const char* FolderNamesName(std::uint32_t folderNames);
std::string TypeNames(const TransferOptions& transfer);

// The text of --help.
const char* UsageText();

}  // namespace qelcopy
