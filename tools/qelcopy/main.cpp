// qelcopy: copies the pictures and documents of a memory card into a
// folder through the qelman library, loaded as any host loads it.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "dry_run.h"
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
#include "copy_display.h"
#endif

namespace qelcopy {

namespace {

constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

using Clock = std::chrono::steady_clock;

int Fail(const std::string& message) {
  std::fprintf(stderr, "qelcopy: %s\n", message.c_str());
  return kExitFailure;
}

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Fills in SOURCE and DESTINATION: a fresh sample card when none were
// given; otherwise made absolute, with the sample card written into SOURCE
// when asked.
bool PreparePaths(Options& options, FreshSample& sample, std::string& error) {
  if (options.source.empty()) {
    if (!sample.Make(error)) return false;
    options.source = sample.source();
    options.destination = sample.destination();
    std::printf("sample card: %s\n", ToUtf8(sample.cardFolder()).c_str());
    if (sample.source() != sample.cardFolder()) {
      std::printf("  shown as drive %s\n", ToUtf8(sample.source()).c_str());
    }
    std::printf("destination: %s\n", ToUtf8(sample.destination()).c_str());
    return true;
  }
  options.source = AbsolutePath(options.source);
  options.destination = AbsolutePath(options.destination);
  return !options.writeSample || WriteSampleCard(options.source, error);
}

// The transfer's result as the exit status, with its message.
int Conclude(QelTransferResult result) {
  return result == QEL_RESULT_OK ? kExitSuccess : Fail(DescribeResult(result));
}

#ifdef _WIN32

// The shell shows the copy's progress and questions in its own windows,
// in front of the console; its counts stay there.
QelTransferResult Copy(const QelLibrary&, IQelMan& manager, const Options& options) {
  const Clock::time_point start = Clock::now();
  bool anyAborted = false;
  const QelTransferResult result =
      manager.Transfer(GetConsoleWindow(), &options.transfer, options.source.c_str(),
                       options.destination.c_str(), &anyAborted);
  if (result == QEL_RESULT_OK) {
    std::printf("done in %s%s\n", FormatDuration(SecondsSince(start)).c_str(),
                anyAborted ? "; some files were skipped" : "");
  }
  return result;
}

#else

void PrintSummary(const CopyDisplay::Counts& counts, QelTransferResult result, double seconds) {
  const std::string skippedAndTime =
      std::to_string(counts.skippedFiles) + " skipped, in " + FormatDuration(seconds);
  if (result == QEL_RESULT_OK) {
    std::printf("copied %s (%s), %s\n", CountFiles(counts.copiedFiles).c_str(),
                FormatBytes(counts.copiedBytes).c_str(), skippedAndTime.c_str());
  } else if (counts.started) {
    std::printf("stopped after %llu of %s, %s\n",
                static_cast<unsigned long long>(counts.filesDone),
                CountFiles(counts.totalFiles).c_str(), skippedAndTime.c_str());
  }
}

QelTransferResult Copy(const QelLibrary& library, IQelMan& manager, const Options& options) {
  const Clock::time_point start = Clock::now();
  CopyDisplay display;
  const QelCopyHandlers handlers = display.Handlers();
  library.SetCopyHandlers(&handlers);
  bool anyAborted = false;
  const QelTransferResult result = manager.Transfer(
      nullptr, &options.transfer, options.source.c_str(), options.destination.c_str(), &anyAborted);
  library.SetCopyHandlers(nullptr);
  display.Finish();
  PrintSummary(display.counts(), result, SecondsSince(start));
  return result;
}

#endif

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
  std::fflush(stdout);

  if (options.dryRun) {
    return Conclude(PrintPlannedCopies(options.transfer, options.source, options.destination));
  }
  const QelTransferResult result = Copy(library, *manager, options);
  if (result != QEL_RESULT_OK) return Conclude(result);
  if (options.openFolder && !manager->OpenFolder(options.destination.c_str())) {
    return Fail("cannot open " + ToUtf8(options.destination) + " in the file browser");
  }
  return kExitSuccess;
}

}  // namespace

}  // namespace qelcopy

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
  SetConsoleOutputCP(CP_UTF8);
  return qelcopy::Run(std::vector<qelcopy::Text>(argv + 1, argv + argc));
}
#else
int main(int argc, char** argv) {
  std::vector<qelcopy::Text> arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back(qelcopy::FromUtf8(argv[i]));
  return qelcopy::Run(arguments);
}
#endif
