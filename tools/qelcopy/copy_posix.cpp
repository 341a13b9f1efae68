// The copy on Linux: the copy engine with qelcopy's handlers for its
// questions and outcomes, verification and backups when asked, and the
// summary, dry-run list or JSON object of what became of each file.
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "checksum_list.h"
#include "complaints.h"
#include "copy_run.h"
#include "elapsed.h"
#include "exit_status.h"
#include "files.h"
#include "json_report.h"
#include "mhl_history.h"
#include "path_problems.h"
#include "result_text.h"
#include "summary.h"
#include "text.h"
#include "transfer_handlers.h"
#include "units.h"
#include "verdict.h"

namespace qelcopy {

namespace {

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

// `folder` without trailing separators ("/" stays).
Text WithoutTrailingSlash(Text folder) {
  while (folder.size() > 1 && folder.back() == u'/') folder.pop_back();
  return folder;
}

// Makes each backup folder that is missing where its parent is a folder,
// as the destination is made; one whose parent is missing too stands
// where a drive is not mounted, and would put its copies on whatever
// holds the mount point, so the run is refused before anything is
// copied (kExitUsage, with the reason), as it is where one cannot be
// made (kExitFailure, as for a destination that cannot be written). A
// dry run makes nothing. `made` gets the folders made.
int ReadyBackups(const Options& options, std::vector<Text>& made, std::string& error) {
  for (const Text& given : options.backups) {
    const Text backup = WithoutTrailingSlash(given);
    if (IsFolder(backup)) continue;
    if (PathExists(backup)) {
      error = "the backup " + Quoted(backup) + " is not a folder";
      return kExitUsage;
    }
    const Text parent = ParentOf(backup);
    if (!IsFolder(parent.empty() ? Text(1, u'/') : parent)) {
      error = "the backup folder " + Quoted(backup) + " cannot be made: " + Quoted(parent) +
              " is not there (is its drive mounted?); nothing was copied";
      return kExitUsage;
    }
    if (options.dryRun) continue;
    if (!MakeFolder(backup)) {
      error = "cannot make the backup folder " + Quoted(backup) + ": " + WhyNotWritable(backup) +
              "; nothing was copied";
      return kExitFailure;
    }
    made.push_back(backup);
  }
  return kExitSuccess;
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
  std::uint64_t failed = handlers.record().counts().failed;
  for (const BackupCounts& backup : handlers.record().backupCounts()) failed += backup.failed;
  if (failed > 0 && result > 0 && result != QEL_ERROR_CANCELLED) {
    return CountFiles(failed) + " could not be copied";
  }
  return ExplainFailure(result, options.source, options.destination);
}

// The library's own failures before the copy: nothing was collected.
bool StoppedBeforeCopy(QelTransferResult result) {
  return result < 0 && result != QEL_RESULT_CARD_PARTLY_UNREADABLE;
}

// Verification and backups for the copy engine; false when the library
// refused them.
bool SetCopyOptions(const QelLibrary& library, const Options& options) {
  std::vector<const QelChar*> backups;
  for (const Text& backup : options.backups) backups.push_back(backup.c_str());
  QelCopyOptions copyOptions{};
  copyOptions.verify = options.verify ? 1 : 0;
  // A verified run proves the files it finds already there too.
  copyOptions.compareExisting = options.verify ? 1 : 0;
  copyOptions.mainRoot = options.destination.c_str();
  copyOptions.backupRoots = backups.data();
  copyOptions.backupRootCount = backups.size();
  return library.SetCopyOptions(&copyOptions) == QEL_RESULT_OK;
}

// With --mhl: a generation of the media hash history in each destination
// root. A history that cannot be continued, or that leaves out a file,
// fails the run; the copies stand.
// Adds the problems of the histories to `unrecorded`.
void KeepHistories(const std::vector<std::string>& roots, const TransferRecord& record,
                   RunFacts& run, std::vector<std::string>& unrecorded) {
  run.mhlHistories = WriteMhlHistories(roots, record);
  for (const MhlHistory& history : run.mhlHistories) {
    for (const std::string& problem : history.problems) Complain(problem);
    if (!history.problems.empty()) run.exitStatus = kExitFailure;
    unrecorded.insert(unrecorded.end(), history.problems.begin(), history.problems.end());
  }
}

// With --verify: the checksum list in each destination root (and with
// --mhl its history), then the verdict. A list or history that cannot be
// kept whole fails the run, and the verdict names it, as does a verdict
// of "do not format".
void ConcludeVerification(const TransferRecord& record, const Options& options,
                          std::time_t started, RunFacts& run) {
  // As the library's paths of the copies start, so that "DIR/" is DIR.
  std::vector<std::string> roots{ToUtf8(WithoutTrailingSlash(options.destination))};
  for (const Text& backup : options.backups) roots.push_back(ToUtf8(WithoutTrailingSlash(backup)));
  const ChecksumLists lists = WriteChecksumLists(roots, record, started);
  for (const std::string& problem : lists.problems) Complain(problem);
  if (lists.written.size() < roots.size()) run.exitStatus = kExitFailure;
  run.checksumLists = lists.written;
  std::vector<std::string> unrecorded = lists.problems;
  if (options.mhl) KeepHistories(roots, record, run, unrecorded);
  run.verdict = JudgeCard(record, run.result, roots, unrecorded);
  if (!run.verdict.safe && run.exitStatus == kExitSuccess) run.exitStatus = kExitFailure;
}

}  // namespace

int Copy(const QelLibrary& library, IQelMan& manager, const Options& options) {
  const Clock::time_point start = Clock::now();
  const std::time_t started = std::time(nullptr);
  const std::vector<Text> missing = options.dryRun ? MissingFolders(options.destination)
                                                   : std::vector<Text>();
  if (options.mhl && options.transfer.folderMode == QEL_FOLDERS_MIRROR &&
      !options.transfer.addTodayFolder) {
    std::vector<Text> roots{options.destination};
    roots.insert(roots.end(), options.backups.begin(), options.backups.end());
    const std::string inTheWay = CardHistoryInTheWay(options.source, roots);
    if (!inTheWay.empty()) return Fail(inTheWay);
  }
  std::vector<Text> madeBackups;
  std::string backupProblem;
  if (const int refused = ReadyBackups(options, madeBackups, backupProblem)) {
    Complain(backupProblem);
    RemoveEmptyFolders(madeBackups);
    return refused;
  }
  const bool verifying = options.verify || !options.backups.empty();
  if (verifying && !SetCopyOptions(library, options)) {
    RemoveEmptyFolders(madeBackups);
    return Fail("the library refused the --backup folders");
  }
  TransferHandlers handlers(options);
  const QelCopyHandlers table = handlers.Handlers();
  library.SetCopyHandlers(&table);
  library.SetDriveProgressHandler(&TransferHandlers::DrivesHeard, &handlers);
  bool anyAborted = false;
  const QelTransferResult result = manager.Transfer(
      nullptr, &options.transfer, options.source.c_str(), options.destination.c_str(), &anyAborted);
  library.SetCopyHandlers(nullptr);
  library.SetDriveProgressHandler(nullptr, nullptr);
  if (verifying) library.SetCopyOptions(nullptr);
  handlers.Finish();
  RemoveEmptyFolders(missing);
  // Nothing was collected, so the backup folders made for it go again.
  if (StoppedBeforeCopy(result)) RemoveEmptyFolders(madeBackups);

  RunFacts run;
  run.result = result;
  run.exitStatus = ExitStatusOf(handlers.record(), result, anyAborted, handlers.declinedPlan());
  run.seconds = SecondsSince(start);
  run.error = FailureMessage(handlers, result, options);
  if (!run.error.empty()) Complain(run.error);
  const bool judged = options.verify && !options.dryRun && !StoppedBeforeCopy(result);
  if (judged) ConcludeVerification(handlers.record(), options, started, run);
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
    PrintDrivePace(handlers.drivePace(), options);
    if (judged) std::printf("%s\n", run.verdict.line.c_str());
  }
  return run.exitStatus;
}

const char* BrowserFailureHint() {
  return ProgramOnPath("xdg-open") ? "xdg-open could not start a file browser"
                                   : "xdg-open not found; install xdg-utils";
}

}  // namespace qelcopy
