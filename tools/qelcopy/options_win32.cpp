// The Windows command line: the shell copies on its own and tells its
// host nothing of each file, so the options built on what the Linux copy
// engine tells are refused with the reason.
#include "system_options.h"

namespace qelcopy {

// An empty table: the parser's search finds nothing and goes on to the value options, then to
// RefusalOf.
const std::vector<Flag>& SystemFlags() {
  static const std::vector<Flag> flags;
  return flags;
}

// Empty as well, so --backup is not found here and its reason comes from RefusalOf.
const std::vector<ValueOption>& SystemValueOptions() {
  static const std::vector<ValueOption> options;
  return options;
}

// Gets the name without its value, so "--backup=D" is matched like "--backup". An option missing
// from both groups gives an empty text, and the parser reports it as unknown.
std::string RefusalOf(const Text& name) {
  if (name == Ascii("--dry-run") || name == Ascii("--verbose") || name == Ascii("--json")) {
    return ToUtf8(name) + " works on Linux only: the Windows shell's copy tells its host "
           "neither its plan nor each file's outcome";
  }
  // These need the copy itself read back or doubled, hence a reason of their own.
  if (name == Ascii("--verify") || name == Ascii("--backup") || name == Ascii("--mhl")) {
    return ToUtf8(name) + " works on Linux only: the Windows shell copies on its own and "
           "tells its host nothing of each file, so no copy can be read back or written "
           "twice from one read";
  }
  return {};
}

// The words for update and skip-not-older agree here because both map to the same library mode and
// the shell, not qelcopy, asks about the remaining files.
const SystemUsage kSystemUsage = {
    "SOURCE is the card's drive, such as E:\\.\n",
    "      ask                   the shell asks about each one\n"
    "      replace               replace it: can replace a different photo that\n"
    "                            has the same name\n"
    "      update                leave out card files not newer than it, and the\n"
    "                            shell asks about the others (as skip-not-older):\n"
    "                            can pass over a different, older photo\n"
    "      skip-not-older        leave out card files not newer than it, and the\n"
    "                            shell asks about the others: can pass over a\n"
    "                            different photo that has the same name\n",
    "  --dry-run, --verbose, --json, --verify, --mhl and --backup work on Linux\n"
    "  only: the shell's copy tells its host neither its plan nor each file's\n"
    "  outcome.\n",
    "  3  the shell reports files it skipped or did not copy\n",
};

}  // namespace qelcopy
