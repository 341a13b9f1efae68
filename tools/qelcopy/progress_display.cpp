/*
 * Reports copy progress on stderr, either as one line redrawn in place or as a few plain lines.
 * The first Show calls Start, which fixes the mode and the start time for the whole run. Each
 * report then goes to DrawBar or PrintQuarter, which share the fraction and rate helpers. Clear
 * erases a drawn bar before other output, and the next Show draws it again at once.
 */
#include "progress_display.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "units.h"

namespace qelcopy {

namespace {

constexpr auto kRedrawEvery = std::chrono::milliseconds(100);
constexpr std::size_t kBarWidth = 20;
// Back to the first column, then erase to the line's end, so that a shorter line leaves nothing of
// a longer one behind.
constexpr const char* kClearLine = "\r\033[K";

double Seconds(std::chrono::steady_clock::duration duration) {
  return std::chrono::duration<double>(duration).count();
}

// Goes by files when there are no bytes to count, as with only empty files, and is 1 when there
// are no files either, so nothing is divided by zero.
double Fraction(const QelCopyProgress& progress) {
  if (progress.totalBytes > 0) {
    return static_cast<double>(progress.bytesDone) / static_cast<double>(progress.totalBytes);
  }
  return progress.totalFiles > 0
             ? static_cast<double>(progress.filesDone) / static_cast<double>(progress.totalFiles)
             : 1.0;
}

// "1.2 MiB of 2.0 MiB, 5.1 MiB/s, 0:03 left"; rate and time once measurable.
std::string BytesAndRate(const QelCopyProgress& progress, double elapsed) {
  std::string text = FormatBytes(progress.bytesDone) + " of " + FormatBytes(progress.totalBytes);
  // Too early for a steady rate; with no bytes done the rate would be 0, and the time left is
  // divided by it.
  if (elapsed < 0.5 || progress.bytesDone == 0) return text;
  const double rate = static_cast<double>(progress.bytesDone) / elapsed;
  text += ", " + FormatBytes(static_cast<std::uint64_t>(rate)) + "/s";
  // The counts are unsigned, so going past the total would wrap to a huge number. With 10 MiB of
  // 40 MiB done in 2 s, the rate is 5 MiB/s and 6 s are left.
  const std::uint64_t bytesLeft =
      progress.totalBytes > progress.bytesDone ? progress.totalBytes - progress.bytesDone : 0;
  const double left = static_cast<double>(bytesLeft) / rate;
  return text + ", " + FormatDuration(left) + " left";
}

// A bar is redrawn in place with escape sequences, which only a terminal
// that is not a dumb one takes.
bool TakesEscapes() {
  const char* term = std::getenv("TERM");
  // Tests stderr, where the bar goes, so redirecting stdout does not turn it off. An unset TERM
  // counts as capable.
  return isatty(STDERR_FILENO) != 0 && (term == nullptr || std::strcmp(term, "dumb") != 0);
}

// Asked at each draw, so a resized terminal is followed; 80 when the width is unknown.
std::size_t TerminalColumns() {
  struct winsize size;
  return ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
}

}  // namespace

void ProgressDisplay::Start(const QelCopyProgress& progress, Clock::time_point now) {
  started_ = true;
  drawsBar_ = TakesEscapes();
  start_ = now;
  if (!drawsBar_) {
    std::fprintf(stderr, "copying %s (%s)\n", CountFiles(progress.totalFiles).c_str(),
                 FormatBytes(progress.totalBytes).c_str());
  }
}

void ProgressDisplay::Clear() {
  // With no bar shown nothing is written, which keeps escape sequences out of plain output.
  if (barShown_) std::fputs(kClearLine, stderr);
  barShown_ = false;
}

void ProgressDisplay::Show(const QelCopyProgress& progress) {
  const Clock::time_point now = Clock::now();
  // The first bar, one after Clear and reports with all files done are drawn without waiting for
  // kRedrawEvery.
  if (!started_) Start(progress, now);
  if (!drawsBar_) {
    PrintQuarter(progress, now);
  } else if (!barShown_ || now - lastDraw_ >= kRedrawEvery ||
             progress.filesDone == progress.totalFiles) {
    DrawBar(progress, now);
  }
}

void ProgressDisplay::DrawBar(const QelCopyProgress& progress, Clock::time_point now) {
  // Rounds down: 0.99 of 20 is 19.8, drawn as 19, so the bar is full only at the end.
  const auto filled = static_cast<std::size_t>(Fraction(progress) * kBarWidth);
  const std::string files =
      std::to_string(progress.filesDone) + "/" + CountFiles(progress.totalFiles);
  std::string bytes = BytesAndRate(progress, Seconds(now - start_));
  if (!drives_.empty()) bytes += " | " + drives_;
  // A line longer than the terminal would wrap, and \r would not reach
  // its start again: on a narrow one the bar goes first, then the bytes.
  const std::size_t columns = TerminalColumns();
  std::string line = files + " [" + std::string(filled, '#') +
                     std::string(kBarWidth - filled, '-') + "] " + bytes;
  if (line.size() >= columns) line = files + " " + bytes;
  if (line.size() >= columns) line = files;
  // One column stays free, as in the tests above, which also shorten a line of exactly the
  // terminal's width.
  if (line.size() >= columns) line.resize(columns - 1);
  // Lines still buffered for stdout must come out before the bar, not in the middle of it.
  std::fflush(stdout);
  std::fprintf(stderr, "%s%s", kClearLine, line.c_str());
  std::fflush(stderr);
  barShown_ = true;
  lastDraw_ = now;
}

// One line as each quarter but the last is passed; the summary is the last.
void ProgressDisplay::PrintQuarter(const QelCopyProgress& progress, Clock::time_point now) {
  // 0.6 gives 2, printed as 50%. A jump from 0.1 to 0.8 prints 75% alone, without the quarters it
  // skipped.
  const int quarters = static_cast<int>(Fraction(progress) * 4);
  if (quarters <= quartersPrinted_ || quarters >= 4) return;
  quartersPrinted_ = quarters;
  std::fprintf(stderr, "%d%%: %llu of %s, %s%s%s\n", quarters * 25,
               static_cast<unsigned long long>(progress.filesDone),
               CountFiles(progress.totalFiles).c_str(),
               BytesAndRate(progress, Seconds(now - start_)).c_str(), drives_.empty() ? "" : " | ",
               drives_.c_str());
}

}  // namespace qelcopy
