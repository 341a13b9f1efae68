/*
 * Keeps the latest report of each drive and dates every change in it, so that each drive's working
 * time can be told apart from the whole run's. Heard compares a new report with the stored one,
 * stamps the drives that moved and then stores it; the two text methods only read what it left.
 * Until a report with at least two drives has been heard, both return nothing.
 */
#include "drive_pace.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "units.h"

namespace qelcopy {

namespace {

constexpr std::uint64_t kNoticedMs = 100;

std::string ShortName(std::size_t drive) {
  return drive == 0 ? std::string("main") : "B" + std::to_string(drive);
}

// A change in heldBackMs or waitingOn alone is not movement, so a drive that only waits gains no
// time in the summary.
bool Moved(const QelDriveProgress& before, const QelDriveProgress& now) {
  return before.bytesWritten != now.bytesWritten || before.bytesVerified != now.bytesVerified ||
         before.filesDone != now.filesDone;
}

std::string Seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", seconds);
  return text;
}

}  // namespace

void DrivePace::Heard(const QelDriveProgress* drives, std::size_t count) {
  const Clock::time_point now = Clock::now();
  if (drives_.empty()) first_ = now;
  // Sized before the loop, which writes by index; entries already there keep their times.
  lastMoved_.resize(count, now);
  for (std::size_t i = 0; i < count; ++i) {
    // A drive with no earlier report counts as moved; the index test comes first because it guards
    // drives_[i].
    if (i >= drives_.size() || Moved(drives_[i], drives[i])) lastMoved_[i] = now;
  }
  // Stored last, since the loop needs the previous report to compare with.
  drives_.assign(drives, drives + count);
}

std::string DrivePace::ProgressText() const {
  if (drives_.size() < 2) return {};
  std::string text;
  for (std::size_t i = 0; i < drives_.size(); ++i) {
    text += (i == 0 ? "" : ", ") + ShortName(i) + " " + FormatBytes(drives_[i].bytesWritten);
  }
  const std::uint32_t waiting = drives_.front().waitingOn;
  // An index outside the list names no drive, so nothing is added.
  if (waiting < drives_.size()) text += "; waiting for " + ShortName(waiting);
  return text;
}

std::vector<std::string> DrivePace::SummaryLines(const std::vector<Text>& roots) const {
  std::vector<std::string> lines;
  if (drives_.size() < 2) return lines;
  for (std::size_t i = 0; i < drives_.size() && i < roots.size(); ++i) {
    const QelDriveProgress& drive = drives_[i];
    std::string line = "drive " + Quoted(roots[i]) + ": " + FormatBytes(drive.bytesWritten) +
                       " written";
    if (drive.bytesVerified > 0) line += ", " + FormatBytes(drive.bytesVerified) + " read back";
    // Runs from the first report to this drive's last change: one that stops moving 12.3 s in
    // shows "12.3 s" however long the others go on.
    line += " in " + Seconds(std::chrono::duration<double>(lastMoved_[i] - first_).count());
    lines.push_back(line);
  }
  // At least two drives are left here, so there is a largest; of equal waits the earlier drive is
  // named.
  const auto most = std::max_element(
      drives_.begin(), drives_.end(),
      [](const QelDriveProgress& a, const QelDriveProgress& b) { return a.heldBackMs < b.heldBackMs; });
  const auto index = static_cast<std::size_t>(most - drives_.begin());
  // A wait shorter than a tick is the last read-back, which every import has.
  if (most->heldBackMs < kNoticedMs || index >= roots.size()) {
    lines.push_back("no drive held the import back: it went at the card's pace");
  } else {
    lines.push_back("the import waited longest for " + Quoted(roots[index]) + " (" +
                    Seconds(static_cast<double>(most->heldBackMs) / 1000) + ")");
  }
  return lines;
}

}  // namespace qelcopy
