// qelcopy: copies the pictures and documents of a memory card into a
// folder through the qelman library, loaded as any host loads it.
#include "program.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "complaints.h"
#include "copy_run.h"
#include "exit_status.h"
#include "files.h"
#include "library.h"
#include "options.h"
#include "result_text.h"
#include "sample_card.h"
#include "text.h"

namespace qelcopy {

namespace {

// Where the lines about the sample card go: stdout, unless that is
// reserved for the JSON object.
FILE* InfoStream(const Options& options) { return options.json ? stderr : stdout; }

// Fills in SOURCE and DESTINATION: a fresh sample card when none were
// given; otherwise made absolute, with the sample card written into SOURCE
// when asked.
bool PreparePaths(Options& options, FreshSample& sample, std::string& error) {
  if (options.source.empty()) {
    if (!sample.Make(error)) return false;
    options.source = sample.source();
    options.destination = sample.destination();
    std::string card = Quoted(sample.cardFolder());
    if (sample.source() != sample.cardFolder()) card += " (as drive " + ToUtf8(sample.source()) + ")";
    if (options.verbosity != Verbosity::kQuiet) {
      std::fprintf(InfoStream(options),
                   "qelcopy: no card given: importing a sample card written to %s into %s\n",
                   card.c_str(), Quoted(options.destination).c_str());
      // Out before the progress, which goes to stderr unbuffered.
      std::fflush(stdout);
    }
    return true;
  }
  options.source = AbsolutePath(options.source);
  options.destination = AbsolutePath(options.destination);
  for (Text& backup : options.backups) backup = AbsolutePath(backup);
  return !options.writeSample || WriteSampleCard(options.source, error);
}

// Opens the destination when asked and the transfer completed. A browser
// that cannot be started is worth a warning, not a failed import.
void OpenDestination(IQelMan& manager, const Options& options, int exitStatus) {
  if (!options.openFolder || options.dryRun ||
      (exitStatus != kExitSuccess && exitStatus != kExitUnanswered)) {
    return;
  }
  if (manager.OpenFolder(options.destination.c_str())) return;
  Complain("warning: cannot open " + Quoted(options.destination) + " in the file browser (" +
           BrowserFailureHint() + ")");
}

int Run(const std::vector<Text>& arguments) {
  Options options;
  std::string error;
  if (!ParseOptions(arguments, options, error)) {
    std::fprintf(stderr, "qelcopy: %s\nTry 'qelcopy --help'.\n", error.c_str());
    return kExitUsage;
  }
  if (options.showHelp) {
    std::fputs(UsageText(), stdout);
    return kExitSuccess;
  }
  if (options.showVersion) {
    std::puts("qelcopy " QELCOPY_VERSION);
    return kExitSuccess;
  }

  QelLibrary library;
  if (!library.Load(error)) return Fail(error);
  const ManagerPtr manager = library.CreateManager();
  if (manager == nullptr) return Fail(DescribeResult(QEL_RESULT_OUT_OF_MEMORY));
  const QelTransferResult extrasSet = library.SetTransferExtras(manager.get(), options.extras);
  if (extrasSet != QEL_RESULT_OK) return Fail(DescribeResult(extrasSet));
  FreshSample sample;
  if (!PreparePaths(options, sample, error)) return Fail(error);
  // Checked before the library's destination check, which writes a probe
  // file: nothing may be written to the card.
  if (SameFolder(options.source, options.destination)) {
    std::fprintf(stderr, "qelcopy: the destination %s is the card itself\nTry 'qelcopy --help'.\n",
                 Quoted(options.destination).c_str());
    return kExitUsage;
  }

  const int exitStatus = Copy(library, *manager, options);
  OpenDestination(*manager, options, exitStatus);
  if (!sample.cardFolder().empty()) {
    sample.RemoveCard();
    if (options.verbosity != Verbosity::kQuiet) {
      std::fprintf(InfoStream(options), "qelcopy: the sample card was removed; the imported copy is in %s\n",
                   Quoted(options.destination).c_str());
    }
  }
  return exitStatus;
}

// Output that could not be written (a full disk, a closed pipe) fails the
// run, as the summary or the JSON object a script reads was lost.
int FinishOutput(int exitStatus) {
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return exitStatus;
  std::fprintf(stderr, "qelcopy: cannot write the output: %s\n", std::strerror(errno));
  return kExitFailure;
}

}  // namespace

// Output is fully buffered and flushed before anything goes to stderr or
// a question waits for an answer: a console written line by line is slow
// (under Wine each unbuffered line costs milliseconds). The buffer is our
// own, as a null one leaves its size to the C library (4 KiB on Linux).
int Main(const std::vector<Text>& arguments) {
  static char outputBuffer[1 << 16];
  std::setvbuf(stdout, outputBuffer, _IOFBF, sizeof outputBuffer);
  return FinishOutput(Run(arguments));
}

}  // namespace qelcopy
