#include "summary.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

#include "file_facts.h"
#include "files.h"
#include "stdout_lines.h"
#include "text.h"
#include "units.h"

namespace qelcopy {

namespace {

// Named one by one without --verbose; the rest are counted.
constexpr std::size_t kNamedAtMost = 10;

// Why `file` was not copied, or empty when the chosen mode or the user's
// answer left it out.
std::string Problem(const FileNotCopied& file) {
  switch (file.why) {
    case NotCopied::kSkippedUnanswered:
      return Quoted(file.destination()) + " exists and nobody was there to answer";
    case NotCopied::kFailed: return std::string(file.reason);
    case NotCopied::kNotReached: return "not reached: the copy was cancelled";
    case NotCopied::kNotNewer:
    case NotCopied::kAlreadyImported:
    case NotCopied::kSkippedByAnswer: break;
  }
  return {};
}

// Prints the first lines of a list, and how many more there are.
class CappedList {
 public:
  CappedList(FILE* stream, bool all) : stream_(stream), all_(all) {}
  ~CappedList() {
    if (left_ > 0) {
      std::fprintf(stream_, "qelcopy: ... and %zu more (all of them with --verbose)\n", left_);
    }
  }
  CappedList(const CappedList&) = delete;
  CappedList& operator=(const CappedList&) = delete;

  void Add(const std::string& line) {
    if (all_ || printed_ < kNamedAtMost) {
      std::fprintf(stream_, "qelcopy: %s\n", line.c_str());
      ++printed_;
    } else {
      ++left_;
    }
  }

 private:
  FILE* const stream_;
  const bool all_;
  std::size_t printed_ = 0;
  std::size_t left_ = 0;
};

// The files not copied for a problem, in the order of their card paths.
// Most files not copied were left out as asked (100,000 of them in a
// rescan): the list is put in order only when some file has a problem.
void PrintFailedFiles(CappedList& list, const std::vector<FileNotCopied>& files) {
  const auto hasProblem = [](const FileNotCopied& file) { return !Problem(file).empty(); };
  if (std::none_of(files.begin(), files.end(), hasProblem)) return;
  for (const FileNotCopied* file : BySource(files)) {
    const std::string problem = Problem(*file);
    if (!problem.empty()) list.Add("not copied " + Quoted(file->source()) + ": " + problem);
  }
}

// The card files that arrive under a new name because another file has
// their own, each once; a dry run names those it would copy so.
void PrintRenamed(const TransferRecord& record, bool all, bool dryRun) {
  CappedList list(stdout, all);
  for (const RenamedCopy* file : BySource(record.renamed())) {
    if (!file->arrived && !dryRun) continue;
    list.Add(std::string(dryRun ? "would arrive as " : "arrived as ") + Quoted(file->destination) +
             ": " + Quoted(file->source) + " (another file has its name)");
  }
}

std::uint64_t ArrivedRenamed(const TransferRecord& record) {
  return static_cast<std::uint64_t>(
      std::count_if(record.renamed().begin(), record.renamed().end(),
                    [](const RenamedCopy& file) { return file.arrived; }));
}

// "copied 3 files (1.2 MiB) in 0.3 s, 4.0 MiB/s; 2 left out as not newer; ..."
std::string SummaryLine(const TransferRecord& record, double seconds) {
  const FileCounts& counts = record.counts();
  std::string line = "copied " + CountFiles(counts.copied) + " (" + FormatBytes(counts.copiedBytes) +
                     ") in " + FormatDuration(seconds);
  if (seconds > 0 && counts.copiedBytes > 0) {
    line += ", " + FormatBytes(static_cast<std::uint64_t>(static_cast<double>(counts.copiedBytes) /
                                                          seconds)) + "/s";
  }
  if (const std::uint64_t renamed = ArrivedRenamed(record); renamed > 0) {
    line += "; " + std::to_string(renamed) + " under a new name";
  }
  if (counts.alreadyImported > 0) {
    line += "; " + std::to_string(counts.alreadyImported) + " already imported";
  }
  if (counts.notNewer > 0) line += "; " + std::to_string(counts.notNewer) + " left out as not newer";
  const std::uint64_t skipped = counts.skippedByAnswer + counts.skippedUnanswered;
  if (skipped > 0) {
    line += "; " + std::to_string(skipped) + " skipped as existing (" +
            std::to_string(counts.skippedByAnswer) + " by answer, " +
            std::to_string(counts.skippedUnanswered) + " unanswered)";
  }
  if (counts.failed > 0) line += "; " + std::to_string(counts.failed) + " failed";
  if (counts.notReached > 0) {
    line += "; " + std::to_string(counts.notReached) + " not reached (cancelled)";
  }
  return line;
}

void PrintNotNewer(StdoutLines& out, HeldPath source, HeldPath destination) {
  out.Line("left out, not newer than ", InQuotes{destination}, ": ", source);
}

// What the run would do with a planned card file whose destination
// exists: replace it, ask, or (update) keep it.
enum class Meeting { kReplaces, kNeedsAnswer, kKeeps };

Meeting MeetingOf(const PlannedCopy& pair, const Options& options) {
  switch (options.overwrite) {
    case Overwrite::kReplace: return Meeting::kReplaces;
    case Overwrite::kUpdate:
      return CardIsNewer(pair.source().c_str(), pair.destination().c_str()) ? Meeting::kReplaces
                                                                        : Meeting::kKeeps;
    default: return Meeting::kNeedsAnswer;
  }
}

struct DryRunCounts {
  std::uint64_t copies = 0;
  std::uint64_t bytes = 0;
  std::uint64_t replacing = 0;
  std::uint64_t questions = 0;
  std::uint64_t notNewer = 0;  // besides those the collection left out
  std::uint64_t alreadyImported = 0;  // the same
};

// The planned pairs, each with what the run would do with it; with
// --quiet only counted.
DryRunCounts PrintPlan(StdoutLines& out, const TransferRecord& record, const Options& options) {
  const bool lines = options.verbosity != Verbosity::kQuiet;
  // No file meets one below a destination that is not there (a new
  // import's), nor in keep-both mode, where the library placed each file
  // where it found none: then its files need no look each.
  const bool mayMeet = options.overwrite != Overwrite::kKeepBoth && PathExists(options.destination);
  // With backups keep-both plans the files imported already too, for the
  // backups that lack them: their destination is there.
  const bool plansImported = options.overwrite == Overwrite::kKeepBoth && !options.backups.empty();
  DryRunCounts counts;
  for (const PlannedCopy* pair : BySource(record.planned())) {
    if (plansImported && PathExists(pair->destination().c_str())) {
      if (lines) {
        out.Line("to the backups that lack it, already imported as ", InQuotes{pair->destination()},
                 ": ", pair->source());
      }
      ++counts.alreadyImported;
      continue;
    }
    std::string_view note = "";
    if (mayMeet && PathExists(pair->destination().c_str())) {
      const Meeting meeting = MeetingOf(*pair, options);
      if (meeting == Meeting::kNeedsAnswer) {
        if (lines) {
          out.Line("needs an answer: ", pair->source(), " -> ", pair->destination(), ", which exists");
        }
        ++counts.questions;
        continue;
      }
      if (meeting == Meeting::kKeeps) {
        if (lines) PrintNotNewer(out, pair->source(), pair->destination());
        ++counts.notNewer;
        continue;
      }
      note = " (replaces the file there)";
      ++counts.replacing;
    }
    if (lines) out.Line(pair->source(), " -> ", pair->destination(), note);
    ++counts.copies;
    counts.bytes += pair->bytes;
  }
  return counts;
}

// The files that the collection left out as not newer, and with `all`
// those already imported; put in order only when there are any, as a
// keep-both run over a card imported before leaves out 100,000 files that
// it does not name.
void PrintLeftOut(StdoutLines& out, const TransferRecord& record, bool all) {
  if (record.counts().notNewer == 0 && (!all || record.counts().alreadyImported == 0)) return;
  for (const FileNotCopied* file : BySource(record.notCopied())) {
    if (file->why == NotCopied::kNotNewer) {
      PrintNotNewer(out, file->source(), file->destination());
    } else if (file->why == NotCopied::kAlreadyImported && all) {
      out.Line("left out, already imported as ", InQuotes{file->destination()}, ": ", file->source());
    }
  }
}

// "backup /media/b: copied 3 files; 2 there already; 1 failed"
std::string BackupLine(const Text& root, const BackupCounts& counts) {
  std::string line = "backup " + Quoted(root) + ": copied " + CountFiles(counts.copied);
  if (counts.alreadyThere > 0) line += "; " + std::to_string(counts.alreadyThere) + " there already";
  if (counts.failed > 0) line += "; " + std::to_string(counts.failed) + " failed";
  if (counts.notReached > 0) {
    line += "; " + std::to_string(counts.notReached) + " not reached (cancelled)";
  }
  return line;
}

}  // namespace

void PrintDryRun(const TransferRecord& record, const Options& options) {
  const bool all = options.verbosity == Verbosity::kVerbose;
  DryRunCounts counts;
  {
    StdoutLines out;
    counts = PrintPlan(out, record, options);
    if (options.verbosity != Verbosity::kQuiet) PrintLeftOut(out, record, all);
  }
  if (options.verbosity != Verbosity::kQuiet) PrintRenamed(record, all, true);
  std::string line =
      "dry run: " + CountFiles(counts.copies) + " (" + FormatBytes(counts.bytes) + ") would be copied";
  if (counts.replacing > 0) {
    line += ", " + std::to_string(counts.replacing) + " of them over an existing file";
  }
  if (counts.questions > 0) {
    line += "; " + std::to_string(counts.questions) + " would meet an existing file and need an answer";
  }
  const std::uint64_t notNewer = counts.notNewer + record.counts().notNewer;
  if (notNewer > 0) line += "; " + std::to_string(notNewer) + " left out as not newer";
  const std::uint64_t alreadyImported = counts.alreadyImported + record.counts().alreadyImported;
  if (alreadyImported > 0) line += "; " + std::to_string(alreadyImported) + " already imported";
  std::printf("%s; nothing was copied\n", line.c_str());
}

void PrintProblems(const TransferRecord& record, const Options& options) {
  const bool all = options.verbosity == Verbosity::kVerbose;
  std::fflush(stdout);
  {
    CappedList list(stderr, all);
    for (const UnreadablePart& folder : record.unreadableFolders()) {
      list.Add("cannot read the card folder " + Quoted(folder.path) + ": " + folder.reason +
               "; its files are left out");
    }
    for (const UnreadablePart& entry : record.unreadableEntries()) {
      list.Add("the card lists " + Quoted(entry.path) + " but cannot open it: " + entry.reason +
               "; it is left out");
    }
    PrintFailedFiles(list, record.notCopied());
  }
  if (record.counts().skippedUnanswered > 0) {
    std::fputs("qelcopy: to import them beside the existing files, run again with --overwrite "
               "keep-both; --overwrite replace or update replace them, and so can replace a "
               "different photo that has the same name\n",
               stderr);
  }
}

void PrintSummary(const TransferRecord& record, const Options& options, double seconds) {
  PrintProblems(record, options);
  if (options.verbosity == Verbosity::kQuiet) return;
  PrintRenamed(record, options.verbosity == Verbosity::kVerbose, false);
  std::printf("%s\n", SummaryLine(record, seconds).c_str());
  for (std::size_t i = 0; i < record.backupCounts().size() && i < options.backups.size(); ++i) {
    std::printf("%s\n", BackupLine(options.backups[i], record.backupCounts()[i]).c_str());
  }
}

void PrintDrivePace(const DrivePace& pace, const Options& options) {
  if (options.verbosity == Verbosity::kQuiet) return;
  std::vector<Text> roots{options.destination};
  roots.insert(roots.end(), options.backups.begin(), options.backups.end());
  for (const std::string& line : pace.SummaryLines(roots)) std::printf("%s\n", line.c_str());
}

}  // namespace qelcopy
