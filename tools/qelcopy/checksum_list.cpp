/*
 * Turns the verified copies of a run into one checksum list per destination root. For each root
 * the record is filtered by destination index and path prefix, the remaining lines are sorted by
 * path, and the text goes to a newly created file. A problem with one name or one root is noted in
 * the result, and the work goes on with the next.
 */
#include "checksum_list.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "text.h"

namespace qelcopy {

namespace {

// Another list of the same second (two runs, or a clock set back) is kept.
constexpr int kNameTries = 10;

// The first attempt has no suffix and the second gets -2, so the number counts lists of that
// second.
std::string ListName(std::time_t started, int attempt) {
  std::tm local{};
  localtime_r(&started, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  std::string name = std::string("qelcopy-") + stamp;
  if (attempt > 0) name += "-" + std::to_string(attempt + 1);
  return name + ".xxh128";
}

// write may take fewer bytes than asked, so the loop continues from where it stopped.
bool WriteAllOf(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t written = write(fd, text.data() + done, text.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    done += static_cast<std::size_t>(written);
  }
  return true;
}

// Writes `text` into a new list in `root`, durable when it returns; the
// list's path, or empty with `error` set.
std::string WriteNewList(const std::string& root, const std::string& text, std::time_t started,
                         std::string& error) {
  for (int attempt = 0; attempt < kNameTries; ++attempt) {
    const std::string path = root + "/" + ListName(started, attempt);
    // O_EXCL makes an existing name fail with EEXIST instead of being overwritten, and the loop
    // tries the next one.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) {
      error = std::strerror(errno);
      return {};
    }
    const bool written = WriteAllOf(fd, text) && fsync(fd) == 0;
    // Saved because close may change errno.
    const int writeErrno = errno;
    // close stands first in the condition so that the descriptor is released even after a failed
    // write.
    if (close(fd) != 0 || !written) {
      error = std::strerror(written ? errno : writeErrno);
      unlink(path.c_str());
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
  // High half first: the byte 0x0F becomes 0f.
  for (std::uint8_t byte : hash) {
    text.push_back(kDigits[byte >> 4]);
    text.push_back(kDigits[byte & 0xF]);
  }
  return text;
}

ChecksumLists WriteChecksumLists(const std::vector<std::string>& roots,
                                 const TransferRecord& record, std::time_t started) {
  ChecksumLists lists;
  for (std::size_t index = 0; index < roots.size(); ++index) {
    // The closing slash keeps /a/bc from passing as a file under /a/b; the root / already ends in
    // one.
    const std::string prefix = roots[index] == "/" ? "/" : roots[index] + "/";
    std::vector<std::pair<std::string, std::string>> lines;  // path, hash
    for (const DestinationCopy& copy : record.destinationCopies()) {
      if (copy.index != index || !copy.verified) continue;
      if (copy.destination.compare(0, prefix.size(), prefix) != 0) continue;
      const std::string relative = copy.destination.substr(prefix.size());
      if (relative.find('\n') != std::string::npos) {
        lists.problems.push_back("left out of the checksum list in " + Quoted(roots[index]) + ": " +
                                 Quoted(copy.destination) +
                                 " (its name holds a line break, which the list cannot carry)");
        continue;
      }
      lines.emplace_back(relative, HashText(copy.hash));
    }
    std::sort(lines.begin(), lines.end());
    std::string text;
    for (const auto& [path, hash] : lines) text += hash + "  " + path + "\n";
    std::string error;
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
