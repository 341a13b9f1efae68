// The copy on Windows: the shell copies in its own windows, and the
// destination listed before and after tells how many files arrived.
#include <windows.h>

#include <set>
#include <string>

#include "complaints.h"
#include "copy_run.h"
#include "elapsed.h"
#include "exit_status.h"
#include "files.h"
#include "result_text.h"
#include "text.h"
#include "units.h"

namespace qelcopy {

namespace {

// How many of `after` are not among `before`.
std::size_t NewFiles(const std::set<Text>& before, const std::set<Text>& after) {
  std::size_t count = 0;
  for (const Text& file : after) count += before.count(file) == 0 ? 1 : 0;
  return count;
}

}  // namespace

// The shell shows the copy's progress and questions in its own windows,
// in front of the console, and tells its host nothing of what it copied:
// the files below the destination before and after the transfer tell how
// many arrived.
int Copy(const QelLibrary&, IQelMan& manager, const Options& options) {
  const Clock::time_point start = Clock::now();
  const std::set<Text> before = FilesBelow(options.destination);
  bool anyAborted = false;
  const QelTransferResult result =
      manager.Transfer(GetConsoleWindow(), &options.transfer, options.source.c_str(),
                       options.destination.c_str(), &anyAborted);
  if (result != QEL_RESULT_OK) {
    Complain(ExplainFailure(result, options.source, options.destination));
  } else if (options.verbosity != Verbosity::kQuiet || anyAborted) {
    const std::size_t arrived = NewFiles(before, FilesBelow(options.destination));
    const std::string done = "done in " + FormatDuration(SecondsSince(start));
    if (arrived == 0 && !anyAborted && options.overwrite != Overwrite::kReplace &&
        options.overwrite != Overwrite::kAsk) {
      std::printf("%s: nothing to copy, the card's files are already in %s\n", done.c_str(),
                  Quoted(options.destination).c_str());
    } else {
      std::printf("%s: %s new in %s%s\n", done.c_str(), CountFiles(arrived).c_str(),
                  Quoted(options.destination).c_str(),
                  anyAborted ? "; the shell skipped or did not copy some files" : "");
    }
  }
  return ExitStatusOf(result, anyAborted);
}

const char* BrowserFailureHint() { return "the shell could not start the file browser"; }

}  // namespace qelcopy
