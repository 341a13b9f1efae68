// Linux: the copy's progress on stderr, where the Windows shell would
// show its own window: a bar on a terminal, otherwise a few plain lines.
#pragma once

#include <chrono>
#include <string>
#include <utility>

#include "qelman.h"

namespace qelcopy {

class ProgressDisplay {
 public:
  // Shows `progress`, at most every few tenths of a second on a terminal.
  void Show(const QelCopyProgress& progress);
  // Takes the bar off the terminal, so that other lines can be written;
  // the next report draws it again.
  void Clear();
  // How far each destination is (drive_pace.h), shown after the bytes.
  void SetDrives(std::string text) { drives_ = std::move(text); }

 private:
  using Clock = std::chrono::steady_clock;

  void Start(const QelCopyProgress& progress, Clock::time_point now);
  void DrawBar(const QelCopyProgress& progress, Clock::time_point now);
  void PrintQuarter(const QelCopyProgress& progress, Clock::time_point now);

  bool drawsBar_ = false;
  bool started_ = false;
  Clock::time_point start_;
  Clock::time_point lastDraw_;
  bool barShown_ = false;
  int quartersPrinted_ = 0;
  std::string drives_;
};

}  // namespace qelcopy
