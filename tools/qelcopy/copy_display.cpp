#include "copy_display.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "text.h"
#include "units.h"

namespace qelcopy {

namespace {

constexpr auto kRedrawEvery = std::chrono::milliseconds(100);
constexpr std::size_t kBarWidth = 20;
constexpr const char* kClearLine = "\r\033[K";

volatile sig_atomic_t interruptRequested = 0;
struct sigaction previousInterrupt;

void OnInterrupt(int) {
  interruptRequested = 1;
  static const char kNote[] = "\nqelcopy: cancelling (Ctrl-C again to quit at once)\n";
  const ssize_t ignored = write(STDERR_FILENO, kNote, sizeof kNote - 1);
  (void)ignored;
}

// Restarted system calls keep the copy engine's own calls whole; the
// prompt waits in poll, which a signal always interrupts. Reset to the
// default after one, so that a second Ctrl-C ends the program at once.
// An ignored SIGINT (a program started in the background) stays ignored.
void WatchInterrupt() {
  interruptRequested = 0;
  struct sigaction action = {};
  action.sa_handler = OnInterrupt;
  action.sa_flags = SA_RESTART | SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, &previousInterrupt);
  if (previousInterrupt.sa_handler == SIG_IGN) sigaction(SIGINT, &previousInterrupt, nullptr);
}

double Seconds(std::chrono::steady_clock::duration duration) {
  return std::chrono::duration<double>(duration).count();
}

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
  if (elapsed < 0.5 || progress.bytesDone == 0) return text;
  const double rate = static_cast<double>(progress.bytesDone) / elapsed;
  text += ", " + FormatBytes(static_cast<std::uint64_t>(rate)) + "/s";
  const std::uint64_t bytesLeft =
      progress.totalBytes > progress.bytesDone ? progress.totalBytes - progress.bytesDone : 0;
  const double left = static_cast<double>(bytesLeft) / rate;
  return text + ", " + FormatDuration(left) + " left";
}

std::size_t TerminalColumns() {
  struct winsize size;
  return ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
}

// A path of the library as Linux writes it. The library joins paths with
// backslashes, and a backslash that is part of a Linux name reaches it as
// another character, so each backslash it gives is a separator.
std::string DisplayPath(const QelChar* path) {
  std::string text = ToUtf8(path);
  for (char& c : text) {
    if (c == '\\') c = '/';
  }
  return text;
}

enum class Reply { kYes, kNo, kAll, kNone, kCancel };

// One answer from the terminal. Case matters: "n" skips this file, "N"
// every one after it too. The end of input answers "N".
Reply ReadReply() {
  std::string line;
  while (true) {
    struct pollfd input = {STDIN_FILENO, POLLIN, 0};
    if (poll(&input, 1, -1) < 0) {
      if (errno == EINTR && !interruptRequested) continue;
      return Reply::kCancel;
    }
    char c;
    const ssize_t got = read(STDIN_FILENO, &c, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return Reply::kNone;
    if (c != '\n') {
      line += c;
      continue;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line == "y" || line == "Y" || line == "yes") return Reply::kYes;
    if (line == "n" || line == "no") return Reply::kNo;
    if (line == "a" || line == "A" || line == "all") return Reply::kAll;
    if (line == "N" || line == "none") return Reply::kNone;
    std::fputs("  please answer y, n, a or N: ", stderr);
    line.clear();
  }
}

}  // namespace

CopyDisplay::CopyDisplay()
    : barOnTerminal_(isatty(STDERR_FILENO) != 0), askOnTerminal_(isatty(STDIN_FILENO) != 0) {
  WatchInterrupt();
}

CopyDisplay::~CopyDisplay() { sigaction(SIGINT, &previousInterrupt, nullptr); }

bool CopyDisplay::interrupted() const { return interruptRequested != 0; }

QelCopyHandlers CopyDisplay::Handlers() {
  QelCopyHandlers handlers{};
  handlers.context = this;
  handlers.confirmReplace = [](void* self, const QelChar* source, const QelChar* destination) {
    return static_cast<CopyDisplay*>(self)->Confirm(source, destination);
  };
  handlers.progress = [](void* self, const QelCopyProgress* progress) {
    return static_cast<CopyDisplay*>(self)->Progress(*progress);
  };
  return handlers;
}

void CopyDisplay::Finish() {
  if (barShown_) std::fputs(kClearLine, stderr);
  barShown_ = false;
}

// Skips are answered one file at a time, even after "N", so that each
// skipped file is counted.
int CopyDisplay::Confirm(const QelChar* source, const QelChar* destination) {
  Reply reply = Reply::kNo;
  if (interrupted()) {
    reply = Reply::kCancel;
  } else if (askOnTerminal_ && !skipAll_) {
    Finish();
    std::fprintf(stderr, "qelcopy: %s exists.\n  Replace it with %s? [y]es, [n]o, [a]ll, [N]one: ",
                 DisplayPath(destination).c_str(), DisplayPath(source).c_str());
    std::fflush(stderr);
    reply = ReadReply();
  }
  switch (reply) {
    case Reply::kYes: return QEL_CONFLICT_REPLACE;
    case Reply::kAll: return QEL_CONFLICT_REPLACE_ALL;
    case Reply::kCancel: return QEL_CONFLICT_CANCEL;
    case Reply::kNone: skipAll_ = true; break;
    case Reply::kNo: break;
  }
  currentSkipped_ = true;
  return QEL_CONFLICT_SKIP;
}

int CopyDisplay::Progress(const QelCopyProgress& progress) {
  if (interrupted()) return 1;
  if (!counts_.started) {
    counts_.started = true;
    counts_.totalFiles = progress.totalFiles;
    start_ = Clock::now();
    if (!barOnTerminal_) {
      std::fprintf(stderr, "copying %s (%s)\n", CountFiles(progress.totalFiles).c_str(),
                   FormatBytes(progress.totalBytes).c_str());
    }
  }
  if (progress.filesDone > counts_.filesDone) {
    // The current file is done: skipped files count their planned size
    // in bytesDone, but nothing was copied for them.
    if (currentSkipped_) {
      ++counts_.skippedFiles;
    } else {
      ++counts_.copiedFiles;
      counts_.copiedBytes += progress.bytesDone - bytesBeforeCurrent_;
    }
    counts_.filesDone = progress.filesDone;
    bytesBeforeCurrent_ = progress.bytesDone;
    currentSkipped_ = false;
  }
  Show(progress);
  return 0;
}

void CopyDisplay::Show(const QelCopyProgress& progress) {
  const Clock::time_point now = Clock::now();
  if (!barOnTerminal_) {
    PrintQuarter(progress, now);
  } else if (!barShown_ || now - lastDraw_ >= kRedrawEvery ||
             progress.filesDone == progress.totalFiles) {
    DrawBar(progress, now);
  }
}

void CopyDisplay::DrawBar(const QelCopyProgress& progress, Clock::time_point now) {
  const auto filled = static_cast<std::size_t>(Fraction(progress) * kBarWidth);
  std::string line = std::to_string(progress.filesDone) + "/" + CountFiles(progress.totalFiles) +
                     " [" + std::string(filled, '#') + std::string(kBarWidth - filled, '-') + "] " +
                     BytesAndRate(progress, Seconds(now - start_));
  // A line longer than the terminal would wrap, and \r would not reach
  // its start again.
  const std::size_t columns = TerminalColumns();
  if (line.size() >= columns) line.resize(columns - 1);
  std::fprintf(stderr, "%s%s", kClearLine, line.c_str());
  std::fflush(stderr);
  barShown_ = true;
  lastDraw_ = now;
}

// One line as each quarter but the last is passed; the summary is the last.
void CopyDisplay::PrintQuarter(const QelCopyProgress& progress, Clock::time_point now) {
  const int quarters = static_cast<int>(Fraction(progress) * 4);
  if (quarters <= quartersPrinted_ || quarters >= 4) return;
  quartersPrinted_ = quarters;
  std::fprintf(stderr, "%d%%: %llu of %s, %s\n", quarters * 25,
               static_cast<unsigned long long>(progress.filesDone),
               CountFiles(progress.totalFiles).c_str(),
               BytesAndRate(progress, Seconds(now - start_)).c_str());
}

}  // namespace qelcopy
