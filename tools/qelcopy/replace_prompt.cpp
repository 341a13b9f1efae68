/*
 * Puts one question about an existing file on stderr and reads lines from stdin until one is a
 * known reply. Each line passes from the reader to the reply table, and an unknown one brings the
 * question again. Reading can also stop without a reply: an interrupt then becomes quit, while the
 * end of the input is reported as no answer, so the caller can tell the two apart.
 */
#include "replace_prompt.h"

#include <poll.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>

#include "file_facts.h"
#include "interrupt.h"
#include "units.h"

namespace qelcopy {

namespace {

constexpr const char* kQuestion = "Replace? [y]es [n]o [a]ll [s]kip all [q]uit: ";

// "13 B, last written 2013-05-14 14:00:07"
std::string Describe(const std::string& path, const FileFacts* other, bool isCard) {
  FileFacts facts;
  // A file that cannot be read only changes the text; the question is still asked.
  if (!ReadFileFacts(path.c_str(), facts)) return "cannot be examined";
  std::string text = FormatBytes(facts.size) + ", last written " + FormatLastWrite(facts);
  if (isCard && other != nullptr) {
    // Neither being later means equal times, and only then do the sizes decide the wording.
    if (WrittenLater(facts, *other)) {
      text += " (newer)";
    } else if (WrittenLater(*other, facts)) {
      text += " (older)";
    } else {
      text += facts.size == other->size ? " (same size and time)" : " (same time)";
    }
  }
  return text;
}

void ShowQuestion(const std::string& source, const std::string& destination) {
  FileFacts existing;
  // Without the existing file's facts, the card file is described with no comparison.
  const bool known = ReadFileFacts(destination.c_str(), existing);
  std::fflush(stdout);
  std::fprintf(stderr,
               "qelcopy: '%s' exists.\n"
               "  existing: %s\n"
               "  card:     %s\n"
               "  from '%s'\n"
               "%s",
               destination.c_str(), Describe(destination, nullptr, false).c_str(),
               Describe(source, known ? &existing : nullptr, true).c_str(), source.c_str(),
               kQuestion);
  std::fflush(stderr);
}

// One line from stdin; false at its end, or when Ctrl-C interrupts the
// wait (`interrupted` then set).
bool ReadLine(std::string& line, bool& interrupted) {
  line.clear();
  interrupted = false;
  while (true) {
    struct pollfd input = {STDIN_FILENO, POLLIN, 0};
    if (poll(&input, 1, -1) < 0) {
      if (errno == EINTR && !InterruptRequested()) continue;
      interrupted = true;
      return false;
    }
    char c;
    // Reading a byte at a time past stdio leaves what follows the line for the next question: with
    // "y\nn\n" piped in, this call takes only "y".
    const ssize_t got = read(STDIN_FILENO, &c, 1);
    if (got < 0 && errno == EINTR) continue;
    // A last line without a line end still counts as an answer; the call after it finds nothing
    // and returns false.
    if (got <= 0) return !line.empty();
    if (c == '\n') break;
    line += c;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

// The whole line must match, in either case: "SKIP ALL" is known, "skip" is not. An empty line is
// unknown too, so Enter alone chooses nothing. `answer` is set only on a match.
bool Known(const std::string& word, ReplaceAnswer& answer) {
  struct Reply {
    const char* word;
    ReplaceAnswer answer;
  };
  static const Reply kReplies[] = {
      {"y", ReplaceAnswer::kReplace},    {"yes", ReplaceAnswer::kReplace},
      {"n", ReplaceAnswer::kSkip},       {"no", ReplaceAnswer::kSkip},
      {"a", ReplaceAnswer::kReplaceAll}, {"all", ReplaceAnswer::kReplaceAll},
      {"s", ReplaceAnswer::kSkipAll},    {"skip all", ReplaceAnswer::kSkipAll},
      {"q", ReplaceAnswer::kQuit},       {"quit", ReplaceAnswer::kQuit},
  };
  std::string lower;
  // std::tolower is undefined for negative values, which a plain char may hold for bytes outside
  // ASCII.
  for (const char c : word) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const Reply& reply : kReplies) {
    if (lower == reply.word) {
      answer = reply.answer;
      return true;
    }
  }
  return false;
}

}  // namespace

ReplaceAnswer AskReplace(const std::string& source, const std::string& destination) {
  // An interrupt already requested quits before anything is shown.
  if (InterruptRequested()) return ReplaceAnswer::kQuit;
  ShowQuestion(source, destination);
  std::string line;
  bool interrupted;
  while (ReadLine(line, interrupted)) {
    ReplaceAnswer answer;
    if (Known(line, answer)) return answer;
    std::fprintf(stderr, "  please answer y, n, a, s or q. %s", kQuestion);
    std::fflush(stderr);
  }
  // At the end of the input the cursor still stands after the question, so later output needs a
  // new line.
  if (!interrupted) std::fputc('\n', stderr);
  return interrupted ? ReplaceAnswer::kQuit : ReplaceAnswer::kNoAnswer;
}

}  // namespace qelcopy
