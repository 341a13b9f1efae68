#include "summary.h"

#include <cstdio>
#include <string>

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
      return Quoted(file.destination) + " exists and nobody was there to answer";
    case NotCopied::kFailed: return file.reason;
    case NotCopied::kNotReached: return "not reached: the copy was cancelled";
    case NotCopied::kNotNewer:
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

void PrintRenamed(const TransferRecord& record, bool all) {
  CappedList list(stdout, all);
  for (const RenamedCopy& file : record.renamed()) {
    list.Add("renamed " + Quoted(file.source) + " -> " + Quoted(file.destination) +
             ": another card file has its name");
  }
}

// "copied 3 files (1.2 MiB) in 0.3 s, 4.0 MiB/s; 2 left out as not newer; ..."
std::string SummaryLine(const FileCounts& counts, double seconds) {
  std::string line = "copied " + CountFiles(counts.copied) + " (" + FormatBytes(counts.copiedBytes) +
                     ") in " + FormatDuration(seconds);
  if (seconds > 0 && counts.copiedBytes > 0) {
    line += ", " + FormatBytes(static_cast<std::uint64_t>(static_cast<double>(counts.copiedBytes) /
                                                          seconds)) + "/s";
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

void PrintDryRun(const TransferRecord& record) {
  for (const PlannedCopy& pair : record.planned()) {
    std::printf("%s -> %s\n", pair.source.c_str(), pair.destination.c_str());
  }
  for (const FileNotCopied& file : record.notCopied()) {
    if (file.why == NotCopied::kNotNewer) {
      std::printf("left out, not newer than %s: %s\n", Quoted(file.destination).c_str(),
                  file.source.c_str());
    }
  }
  std::printf("dry run: %s (%s) would be copied; nothing was copied\n",
              CountFiles(record.counts().planned).c_str(),
              FormatBytes(record.counts().plannedBytes).c_str());
}

void PrintProblems(const TransferRecord& record, const Options& options) {
  const bool all = options.verbosity == Verbosity::kVerbose;
  std::fflush(stdout);
  {
    CappedList list(stderr, all);
    for (const UnreadableFolder& folder : record.unreadableFolders()) {
      list.Add("cannot read the card folder " + Quoted(folder.path) + ": " + folder.reason +
               "; its files are left out");
    }
    for (const FileNotCopied& file : record.notCopied()) {
      const std::string problem = Problem(file);
      if (!problem.empty()) list.Add("not copied " + Quoted(file.source) + ": " + problem);
    }
  }
  if (record.counts().skippedUnanswered > 0) {
    std::fputs("qelcopy: to replace existing files, run again with --overwrite replace, or with "
               "--overwrite update to replace them only with newer card files\n",
               stderr);
  }
}

void PrintSummary(const TransferRecord& record, const Options& options, double seconds) {
  PrintProblems(record, options);
  if (options.verbosity != Verbosity::kQuiet) {
    PrintRenamed(record, options.verbosity == Verbosity::kVerbose);
  }
  std::printf("%s\n", SummaryLine(record.counts(), seconds).c_str());
  for (std::size_t i = 0; i < record.backupCounts().size() && i < options.backups.size(); ++i) {
    std::printf("%s\n", BackupLine(options.backups[i], record.backupCounts()[i]).c_str());
  }
}

}  // namespace qelcopy
