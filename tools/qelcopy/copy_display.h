// Linux: the copy engine's questions and progress on the console, where
// the Windows shell would show its own windows. Progress goes to stderr:
// a bar on a terminal, otherwise a few plain lines. An existing file is
// asked about when stdin is a terminal and skipped otherwise. Ctrl-C
// cancels: the copy engine stops at its next report and leaves no partial
// file.
#pragma once

#include <chrono>
#include <cstdint>

#include "qelman.h"

namespace qelcopy {

class CopyDisplay {
 public:
  // What the copy did, as far as its reports tell.
  struct Counts {
    bool started = false;  // the copy engine reported its totals
    std::uint64_t totalFiles = 0;
    std::uint64_t filesDone = 0;  // copied, skipped or failed
    std::uint64_t skippedFiles = 0;
    std::uint64_t copiedFiles = 0;  // done and not skipped
    std::uint64_t copiedBytes = 0;
  };

  // Starts treating Ctrl-C as a cancel; the destructor restores what it
  // did before.
  CopyDisplay();
  ~CopyDisplay();
  CopyDisplay(const CopyDisplay&) = delete;
  CopyDisplay& operator=(const CopyDisplay&) = delete;

  QelCopyHandlers Handlers();
  // Takes the bar off the terminal once the copy has returned.
  void Finish();

  const Counts& counts() const { return counts_; }
  bool interrupted() const;

 private:
  using Clock = std::chrono::steady_clock;

  int Confirm(const QelChar* source, const QelChar* destination);
  int Progress(const QelCopyProgress& progress);
  void Show(const QelCopyProgress& progress);
  void DrawBar(const QelCopyProgress& progress, Clock::time_point now);
  void PrintQuarter(const QelCopyProgress& progress, Clock::time_point now);

  const bool barOnTerminal_;
  const bool askOnTerminal_;
  Counts counts_;
  bool skipAll_ = false;
  bool currentSkipped_ = false;
  std::uint64_t bytesBeforeCurrent_ = 0;
  Clock::time_point start_;
  Clock::time_point lastDraw_;
  bool barShown_ = false;
  int quartersPrinted_ = 0;
};

}  // namespace qelcopy
