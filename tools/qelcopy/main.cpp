// qelcopy: copies the pictures and documents of a memory card into a
// folder through the qelman library, loaded as any host loads it.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "exit_status.h"
#include "files.h"
#include "library.h"
#include "options.h"
#include "result_text.h"
#include "sample_card.h"
#include "text.h"
#include "units.h"

#ifdef _WIN32
#include <windows.h>
#else
#include "json_report.h"
#include "summary.h"
#include "transfer_handlers.h"
#endif

namespace qelcopy {

namespace {

using Clock = std::chrono::steady_clock;

void Complain(const std::string& message) {
  std::fflush(stdout);
  std::fprintf(stderr, "qelcopy: %s\n", message.c_str());
}

int Fail(const std::string& message) {
  Complain(message);
  return kExitFailure;
}

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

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
    }
    return true;
  }
  options.source = AbsolutePath(options.source);
  options.destination = AbsolutePath(options.destination);
  return !options.writeSample || WriteSampleCard(options.source, error);
}

#ifdef _WIN32

// How many of `after` are not among `before`.
std::size_t NewFiles(const std::set<Text>& before, const std::set<Text>& after) {
  std::size_t count = 0;
  for (const Text& file : after) count += before.count(file) == 0 ? 1 : 0;
  return count;
}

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

#else

// The destination and each of its parents that does not exist yet,
// deepest first: what the library's destination check will make.
std::vector<Text> MissingFolders(const Text& destination) {
  std::vector<Text> missing;
  for (Text folder = destination; !folder.empty() && !PathExists(folder); folder = ParentOf(folder)) {
    missing.push_back(folder);
  }
  return missing;
}

// A dry run leaves nothing behind: the folders that the destination
// check made go again, where they stayed empty.
void RemoveEmptyFolders(const std::vector<Text>& folders) {
  for (const Text& folder : folders) RemoveEmptyFolder(folder);
}

// Why the transfer failed, in words; empty when it did not.
std::string FailureMessage(const TransferHandlers& handlers, QelTransferResult result,
                           const Options& options) {
  if (result == QEL_RESULT_OK || (handlers.declinedPlan() && result == QEL_ERROR_CANCELLED)) return {};
  if (options.dryRun && result == QEL_ERROR_CANCELLED) {
    return "the library did not list its plan; the dry run stopped the copy before it began";
  }
  if (options.dryRun && result == QEL_RESULT_CARD_PARTLY_UNREADABLE) {
    return "part of the card could not be read";
  }
  const std::uint64_t failed = handlers.record().counts().failed;
  if (failed > 0 && result > 0 && result != QEL_ERROR_CANCELLED) {
    return CountFiles(failed) + " could not be copied";
  }
  return ExplainFailure(result, options.source, options.destination);
}

// The library's own failures before the copy: nothing was collected.
bool StoppedBeforeCopy(QelTransferResult result) {
  return result < 0 && result != QEL_RESULT_CARD_PARTLY_UNREADABLE;
}

int Copy(const QelLibrary& library, IQelMan& manager, const Options& options) {
  const Clock::time_point start = Clock::now();
  const std::vector<Text> missing = options.dryRun ? MissingFolders(options.destination)
                                                   : std::vector<Text>();
  TransferHandlers handlers(options);
  const QelCopyHandlers table = handlers.Handlers();
  library.SetCopyHandlers(&table);
  bool anyAborted = false;
  const QelTransferResult result = manager.Transfer(
      nullptr, &options.transfer, options.source.c_str(), options.destination.c_str(), &anyAborted);
  library.SetCopyHandlers(nullptr);
  handlers.Finish();
  RemoveEmptyFolders(missing);

  RunFacts run;
  run.result = result;
  run.exitStatus = ExitStatusOf(handlers.record(), result, anyAborted, handlers.declinedPlan());
  run.seconds = SecondsSince(start);
  run.error = FailureMessage(handlers, result, options);
  if (!run.error.empty()) Complain(run.error);
  if (options.json) {
    PrintJsonReport(options, handlers.record(), run);
  } else if (options.dryRun) {
    // A card with nothing to copy makes no request, and so no plan.
    if (handlers.declinedPlan() || result == QEL_RESULT_OK ||
        result == QEL_RESULT_CARD_PARTLY_UNREADABLE) {
      PrintDryRun(handlers.record(), options);
    }
    PrintProblems(handlers.record(), options);
  } else if (!StoppedBeforeCopy(result)) {
    PrintSummary(handlers.record(), options, run.seconds);
  }
  return run.exitStatus;
}

#endif

// Opens the destination when asked and the transfer completed. A browser
// that cannot be started is worth a warning, not a failed import.
void OpenDestination(IQelMan& manager, const Options& options, int exitStatus) {
  if (!options.openFolder || options.dryRun ||
      (exitStatus != kExitSuccess && exitStatus != kExitUnanswered)) {
    return;
  }
  if (manager.OpenFolder(options.destination.c_str())) return;
#ifdef _WIN32
  const char* hint = "the shell could not start the file browser";
#else
  const char* hint = ProgramOnPath("xdg-open") ? "xdg-open could not start a file browser"
                                               : "xdg-open not found; install xdg-utils";
#endif
  Complain("warning: cannot open " + Quoted(options.destination) + " in the file browser (" +
           hint + ")");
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

}  // namespace qelcopy

// Output is fully buffered and flushed before anything goes to stderr or
// a question waits for an answer: a console written line by line is slow
// (under Wine each unbuffered line costs milliseconds). The buffer is our
// own, as a null one leaves its size to the C library (4 KiB on Linux).
namespace {
char outputBuffer[1 << 16];
}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
  SetConsoleOutputCP(CP_UTF8);
  std::setvbuf(stdout, outputBuffer, _IOFBF, sizeof outputBuffer);
  return qelcopy::FinishOutput(qelcopy::Run(std::vector<qelcopy::Text>(argv + 1, argv + argc)));
}
#else
int main(int argc, char** argv) {
  std::setvbuf(stdout, outputBuffer, _IOFBF, sizeof outputBuffer);
  std::vector<qelcopy::Text> arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back(qelcopy::FromUtf8(argv[i]));
  return qelcopy::FinishOutput(qelcopy::Run(arguments));
}
#endif
