/*
 * Turns the record of a run into one text for each destination root and stores it as a new file
 * named after the start time. A taken name leads to the next numbered one, while another failure
 * ends the tries for that root. Problems are gathered and the loop goes on, so a root that cannot
 * be written does not cost the others their lists.
 */
#include "checksum_list.h"

#include <cerrno>
#include <cstring>

#include "durable_file.h"
#include "root_copies.h"
#include "text.h"

namespace qelcopy {

namespace {

// Another list of the same second (two runs, or a clock set back) is kept.
constexpr int kNameTries = 10;

// The first try has no number and later ones count from 2: attempt 1 ends in "-2.xxh128", attempt
// 9 in "-10.xxh128".
std::string ListName(std::time_t started, int attempt) {
  std::tm local{};
  localtime_r(&started, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  std::string name = std::string("qelcopy-") + stamp;
  if (attempt > 0) name += "-" + std::to_string(attempt + 1);
  return name + ".xxh128";
}

// Writes `text` into a new list in `root`, durable when it returns; the
// list's path, or empty with `error` set.
std::string WriteNewList(const std::string& root, const std::string& text, std::time_t started,
                         std::string& error) {
  for (int attempt = 0; attempt < kNameTries; ++attempt) {
    const std::string path = root + "/" + ListName(started, attempt);
    const int failure = CreateDurably(path, text);
    if (failure == EEXIST) continue;
    if (failure != 0) {
      error = std::strerror(failure);
      return {};
    }
    return path;
  }
  error = "every name for this second is taken";
  return {};
}

}  // namespace

std::string HashText(const std::array<std::uint8_t, 16>& hash) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (std::uint8_t byte : hash) {
    // High half first, with zeros kept: 0x0F gives "0f", so the length is the same for each hash.
    text.push_back(kDigits[byte >> 4]);
    text.push_back(kDigits[byte & 0xF]);
  }
  return text;
}

ChecksumLists WriteChecksumLists(const std::vector<std::string>& roots,
                                 const TransferRecord& record, std::time_t started) {
  ChecksumLists lists;
  for (std::size_t index = 0; index < roots.size(); ++index) {
    std::string text;
    for (const RootCopy& copy : VerifiedCopiesIn(roots[index], index, record)) {
      if (copy.relative.find('\n') != std::string::npos) {
        lists.problems.push_back("left out of the checksum list in " + Quoted(roots[index]) + ": " +
                                 Quoted(copy.copy->destination) +
                                 " (its name holds a line break, which the list cannot carry)");
        continue;
      }
      text += HashText(copy.copy->hash) + "  " + copy.relative + "\n";
    }
    std::string error;
    // A root without verified copies gets its list too, with empty text: the caller takes fewer
    // lists than roots as a failed run.
    const std::string path = WriteNewList(roots[index], text, started, error);
    if (path.empty()) {
      lists.problems.push_back("cannot write the checksum list in " + Quoted(roots[index]) + ": " +
                               error);
    } else {
      lists.written.push_back(path);
    }
  }
  return lists;
}

}  // namespace qelcopy
