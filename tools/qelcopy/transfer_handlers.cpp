#include "transfer_handlers.h"

#include <unistd.h>

#include <cstdio>

#include "file_facts.h"
#include "files.h"
#include "replace_prompt.h"
#include "text.h"

namespace qelcopy {

namespace {

TransferHandlers& Self(void* context) { return *static_cast<TransferHandlers*>(context); }

int ToConflictAnswer(ReplaceAnswer answer) {
  switch (answer) {
    case ReplaceAnswer::kReplace: return QEL_CONFLICT_REPLACE;
    case ReplaceAnswer::kReplaceAll: return QEL_CONFLICT_REPLACE_ALL;
    case ReplaceAnswer::kSkipAll: return QEL_CONFLICT_SKIP_ALL;
    case ReplaceAnswer::kQuit: return QEL_CONFLICT_CANCEL;
    case ReplaceAnswer::kSkip:
    case ReplaceAnswer::kNoAnswer: break;
  }
  return QEL_CONFLICT_SKIP;
}

}  // namespace

// The JSON report, a dry run and the questions asked ahead go through
// every planned file; a plain run only counts.
TransferHandlers::TransferHandlers(const Options& options)
    : options_(options),
      askOnTerminal_(isatty(STDIN_FILENO) != 0),
      asks_(askOnTerminal_ && options.overwrite != Overwrite::kReplace &&
            options.overwrite != Overwrite::kUpdate),
      // The verdict counts every planned card file.
      record_(options.json || options.dryRun || asks_ || options.verify) {
  if (options.verify || !options.backups.empty()) record_.TrackDestinations(options.backups.size());
}

QelCopyHandlers TransferHandlers::Handlers() {
  QelCopyHandlers handlers{};
  handlers.context = this;
  handlers.progress = [](void* self, const QelCopyProgress* progress) {
    return Self(self).Progress(*progress);
  };
  handlers.plan = [](void* self, const QelCopyPair* pairs, std::size_t count) {
    return Self(self).Plan(pairs, count);
  };
  handlers.fileDone = [](void* self, const QelFileOutcome* outcome) { Self(self).FileDone(*outcome); };
  handlers.notice = [](void* self, const QelNotice* notice) { Self(self).Notice(*notice); };
  // Without a confirmation handler the copy engine keeps an existing file
  // and reports it as skipped for lack of an answer.
  if (asks_ || options_.overwrite == Overwrite::kUpdate || LeavesOutInAnswers()) {
    handlers.confirmReplace = [](void* self, const QelChar* source, const QelChar* destination) {
      return Self(self).Confirm(source, destination);
    };
  }
  return handlers;
}

int TransferHandlers::Confirm(const QelChar* sourceText, const QelChar* destinationText) {
  if (InterruptRequested()) return QEL_CONFLICT_CANCEL;
  const std::string source = ToUtf8(sourceText);
  const std::string destination = ToUtf8(destinationText);
  if (options_.overwrite == Overwrite::kUpdate) {
    return CardIsNewer(source.c_str(), destination.c_str()) ? QEL_CONFLICT_REPLACE
                                                            : QEL_CONFLICT_SKIP;
  }
  if (LeftOutByAnswer(source.c_str(), destination.c_str())) return QEL_CONFLICT_SKIP;
  const auto asked = answers_.find(destination);
  return asked != answers_.end() ? asked->second : Answer(source, destination);
}

bool TransferHandlers::LeftOutByAnswer(const char* source, const char* destination) const {
  return LeavesOutInAnswers() && !CardIsNewer(source, destination);
}

int TransferHandlers::Answer(const std::string& source, const std::string& destination) {
  ReplaceAnswer answer = ReplaceAnswer::kNoAnswer;
  if (!inputEnded_) {
    progress_.Clear();
    answer = AskReplace(source, destination);
    inputEnded_ = answer == ReplaceAnswer::kNoAnswer;
  }
  if (answer == ReplaceAnswer::kNoAnswer) unanswered_.insert(destination);
  return ToConflictAnswer(answer);
}

void TransferHandlers::AskAhead() {
  for (const PlannedCopy* pair : BySource(record_.planned())) {
    if (!PathExists(pair->destination().c_str()) ||
        LeftOutByAnswer(pair->source().c_str(), pair->destination().c_str())) {
      continue;
    }
    int answer = answerForAll_;
    if (answer == 0) {
      answer = Answer(std::string(pair->source()), std::string(pair->destination()));
      // "all", "skip all" and "quit" hold for the rest; the copy engine
      // hears one answer per file.
      if (answer == QEL_CONFLICT_REPLACE_ALL) answer = answerForAll_ = QEL_CONFLICT_REPLACE;
      if (answer == QEL_CONFLICT_SKIP_ALL) answer = answerForAll_ = QEL_CONFLICT_SKIP;
      if (answer == QEL_CONFLICT_CANCEL) answerForAll_ = QEL_CONFLICT_CANCEL;
    }
    answers_.emplace(std::string(pair->destination()), answer);
  }
}

void TransferHandlers::DrivesHeard(void* self, const QelDriveProgress* drives, std::size_t count) {
  TransferHandlers& handlers = Self(self);
  handlers.drivePace_.Heard(drives, count);
  handlers.progress_.SetDrives(handlers.drivePace_.ProgressText());
}

int TransferHandlers::Progress(const QelCopyProgress& progress) {
  if (InterruptRequested()) return 1;
  // A library that does not hand over its plan starts copying instead: a
  // dry run stops it at the first report, before the first file.
  if (options_.dryRun) return 1;
  if (options_.verbosity != Verbosity::kQuiet && !options_.json) progress_.Show(progress);
  return 0;
}

int TransferHandlers::Plan(const QelCopyPair* pairs, std::size_t count) {
  record_.AddPlan(pairs, count);
  if (options_.dryRun) {
    declinedPlan_ = true;
    return 1;
  }
  if (asks_) AskAhead();
  return 0;
}

void TransferHandlers::FileDone(const QelFileOutcome& outcome) {
  // A declined plan leaves every pair not reached, as a dry run means to.
  if (declinedPlan_) return;
  QelFileOutcome told = outcome;
  if (told.outcome == QEL_OUTCOME_SKIPPED_BY_ANSWER && told.destination != nullptr &&
      unanswered_.count(ToUtf8(told.destination)) != 0) {
    told.outcome = QEL_OUTCOME_SKIPPED_UNANSWERED;
  }
  record_.AddOutcome(told);
  if (options_.verbosity != Verbosity::kVerbose || options_.json) return;
  const QuotedPath source{told.source};
  const QuotedPath destination{told.destination};
  const char* const checked = told.verified == QEL_VERIFIED ? ", verified" : "";
  switch (told.outcome) {
    case QEL_OUTCOME_COPIED: Say("copied ", source, " -> ", destination, checked); break;
    case QEL_OUTCOME_ALREADY_THERE: Say("kept ", destination, ": the same file", checked); break;
    case QEL_OUTCOME_SKIPPED_BY_ANSWER: Say("skipped ", source, ": ", destination, " exists"); break;
    case QEL_OUTCOME_SKIPPED_UNANSWERED:
      Say("skipped ", source, ": ", destination, " exists and nobody answered");
      break;
    case QEL_OUTCOME_NOT_REACHED: Say("not reached ", source, ": the copy was cancelled"); break;
    default: Say("failed ", source, ": ", record_.notCopied().back().reason); break;
  }
}

void TransferHandlers::Notice(const QelNotice& notice) {
  record_.AddNotice(notice);
  if (options_.verbosity != Verbosity::kVerbose || options_.json) return;
  const QuotedPath path{notice.path};
  const QuotedPath other{notice.otherPath};
  switch (notice.kind) {
    case QEL_NOTICE_NOT_NEWER: Say("left out ", path, ": ", other, " is not older"); break;
    case QEL_NOTICE_ALREADY_IMPORTED: Say("left out ", path, ": already imported as ", other); break;
    // Renamed files are named once, at the end, when they have arrived;
    // unreadable folders and entries are errors, listed at the end.
    default: break;
  }
}

void TransferHandlers::WriteLine() {
  progress_.Clear();
  std::fwrite(line_.data(), 1, line_.size(), stdout);
}

}  // namespace qelcopy
