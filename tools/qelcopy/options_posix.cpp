// The Linux command line: the options built on what the copy engine
// tells of each file (its plan, each outcome) and on the copies it reads
// back or writes twice.
#include <string>

#include "system_options.h"

namespace qelcopy {

namespace {

// The most --backup folders: the library's limit.
constexpr std::size_t kMostBackups = 8;

// Runs once for each --backup and appends, so the folders keep the order of the command line,
// where a repeated --mode or --overwrite replaces the earlier value.
bool AddBackup(const Text& value, Options& options, std::string& error) {
  // An empty value gets here from "--backup=" or from an empty argument after the name.
  if (value.empty()) {
    error = "--backup needs a folder";
    return false;
  }
  // Tested before the folder is added, so the eighth is still taken and the ninth is refused.
  if (options.backups.size() == kMostBackups) {
    error = "at most " + std::to_string(kMostBackups) + " --backup folders";
    return false;
  }
  options.backups.push_back(value);
  return true;
}

}  // namespace

// The table is a static local, made on the first call and kept to the end of the program, because
// the parser holds pointers to its entries. --mhl sets verify as well; no option here clears a
// flag, so "--mhl --verify" and "--verify --mhl" come to the same.
const std::vector<Flag>& SystemFlags() {
  static const std::vector<Flag> flags = {
      {"--dry-run", [](Options& o) { o.dryRun = true; }},
      {"-n", [](Options& o) { o.dryRun = true; }},
      {"--verbose", [](Options& o) { o.verbosity = Verbosity::kVerbose; }},
      {"-v", [](Options& o) { o.verbosity = Verbosity::kVerbose; }},
      {"--json", [](Options& o) { o.json = true; }},
      {"--verify", [](Options& o) { o.verify = true; }},
      {"--mhl", [](Options& o) { o.mhl = o.verify = true; }},
  };
  return flags;
}

// Returned by reference to a static for the same reason as the flags.
const std::vector<ValueOption>& SystemValueOptions() {
  static const std::vector<ValueOption> options = {{"--backup", AddBackup}};
  return options;
}

// Nothing is turned down by name on this system: an empty answer sends the parser on to its
// "unknown option" message.
std::string RefusalOf(const Text&) { return {}; }

// The pieces that UsageText sets between its own lines. It adds no line ends around them, so each
// piece with text must end its last line itself, and descriptions start after 28 characters to
// line up with the shared ones.
const SystemUsage kSystemUsage = {
    "",
    "      ask                   ask on a terminal; without one the file is kept\n"
    "                            and the exit status is 3\n"
    "      replace               replace it: can replace a different photo that\n"
    "                            has the same name\n"
    "      update                replace it only with a newer card file (cp -u):\n"
    "                            can replace a different photo that has the same name\n"
    "      skip-not-older        leave out card files not newer than it, and ask\n"
    "                            about the others as ask does: can pass over a\n"
    "                            different photo that has the same name\n",
    "  -n, --dry-run             list what would be copied where, and copy nothing\n"
    "  -v, --verbose             one line per file and what became of it\n"
    "  --json                    one JSON object on stdout at the end, in place of\n"
    "                            the summary (see qelcopy(1))\n"
    "  --verify                  read every copy back from the drive and compare it\n"
    "                            with the card; write a checksum list of the run\n"
    "                            into each destination, qelcopy-DATE-TIME.xxh128\n"
    "                            (check it with: xxhsum -c), and say whether the\n"
    "                            card is safe to format\n"
    "  --mhl                     --verify, and add this run to the ASC MHL history\n"
    "                            in each destination's ascmhl folder: a manifest\n"
    "                            of every file verified there, named by its chain\n"
    "  --backup DIR              also copy each file, read from the card once, to\n"
    "                            the same place below DIR, made if its parent is\n"
    "                            there; repeatable\n",
    "  3  the transfer completed, but files were skipped because they existed\n"
    "     and nobody answered (see --overwrite)\n",
};

}  // namespace qelcopy
