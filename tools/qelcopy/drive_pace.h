// Linux: how far each destination of a verified or backed up copy is, as
// the library's drive progress handler tells it (QelSetDriveProgressHandler):
// for the progress line and for the summary, which says per drive what it
// wrote and how long it took, and which drive the import waited for most.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "qelman.h"
#include "text.h"

namespace qelcopy {

class DrivePace {
 public:
  // On the transfer's thread, as the library reports.
  void Heard(const QelDriveProgress* drives, std::size_t count);

  // "main 12.0 MiB, B1 8.0 MiB, B2 12.0 MiB; waiting for B1"; empty with
  // fewer than two destinations.
  std::string ProgressText() const;
  // One line per destination, `roots` naming them (the main one first),
  // and which one held the import back; none with fewer than two.
  std::vector<std::string> SummaryLines(const std::vector<Text>& roots) const;

 private:
  using Clock = std::chrono::steady_clock;

  std::vector<QelDriveProgress> drives_;
  Clock::time_point first_;
  std::vector<Clock::time_point> lastMoved_;  // per destination
};

}  // namespace qelcopy
