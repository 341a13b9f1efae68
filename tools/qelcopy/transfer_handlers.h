// Linux: the library's copy handlers for one transfer run from the
// console. They ask the replace question (or answer it as --overwrite
// says), show the progress, decline the plan in a dry run, print a line
// per file with --verbose, and keep the record that the summary is made
// of.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>

#include "interrupt.h"
#include "options.h"
#include "drive_pace.h"
#include "progress_display.h"
#include "text.h"
#include "transfer_record.h"

namespace qelcopy {

class TransferHandlers {
 public:
  explicit TransferHandlers(const Options& options);

  QelCopyHandlers Handlers();
  // Takes the progress bar off the terminal once the copy has returned.
  void Finish() { progress_.Clear(); }

  const TransferRecord& record() const { return record_; }
  const DrivePace& drivePace() const { return drivePace_; }
  // The drive progress handler, for QelSetDriveProgressHandler with this
  // object as its context.
  static void DrivesHeard(void* self, const QelDriveProgress* drives, std::size_t count);
  // True when the dry run declined the copy after listing it.
  bool declinedPlan() const { return declinedPlan_; }

 private:
  int Confirm(const QelChar* source, const QelChar* destination);
  int Progress(const QelCopyProgress& progress);
  int Plan(const QelCopyPair* pairs, std::size_t count);
  void FileDone(const QelFileOutcome& outcome);
  void Notice(const QelNotice& notice);

  // Whether card files not newer than their destination are left out by
  // the answers here rather than by the library (options.cpp: with backups).
  bool LeavesOutInAnswers() const {
    return options_.transfer.overwriteMode == QEL_OVERWRITE_ASK &&
           options_.overwrite == Overwrite::kSkipNotOlder;
  }
  // So left out: a card file not newer than its destination is answered
  // "skip" rather than asked about.
  bool LeftOutByAnswer(const char* source, const char* destination) const;

  // A card or destination path in a line of --verbose, quoted; null is
  // the empty path.
  struct QuotedPath {
    const QelChar* path;
  };
  static void Append(std::string& line, std::string_view text) { line += text; }
  static void Append(std::string& line, QuotedPath path) {
    AppendQuoted(line, path.path != nullptr ? TextView(path.path) : TextView());
  }
  // A line of --verbose on stdout, made of `parts` in a buffer kept from
  // line to line: a rescan with --verbose says one for each of 100,000
  // files.
  template <typename... Parts>
  void Say(const Parts&... parts) {
    line_.clear();
    (Append(line_, parts), ...);
    line_ += '\n';
    WriteLine();
  }
  void WriteLine();
  // Asks, before the copy starts and in the order of the card's paths,
  // about every planned file whose destination exists.
  void AskAhead();
  // The answer for an existing `destination`, asked now unless `quit` is
  // set or the input ended.
  int Answer(const std::string& source, const std::string& destination);

  const Options& options_;
  const bool askOnTerminal_;
  const bool asks_;  // questions go to the user on the terminal
  InterruptWatch interruptWatch_;
  ProgressDisplay progress_;
  DrivePace drivePace_;
  TransferRecord record_;
  bool declinedPlan_ = false;
  bool inputEnded_ = false;
  // Destinations skipped because the input ended: nobody answered them.
  std::set<std::string> unanswered_;
  // The answers asked ahead, by destination.
  std::map<std::string, int> answers_;
  // An answer given for all the files still to be asked about ahead: 0
  // until one is.
  int answerForAll_ = 0;
  std::string line_;
};

}  // namespace qelcopy
