#include "platform/posix/copy/rename_journal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/posix/copy/part_file.h"
#include "platform/posix/fuse_status.h"
#include "platform/posix/kernel_calls.h"
#include "platform/posix/unique_fd.h"

namespace qel::posix {

namespace {

constexpr char kJournalName[] = ".~qel-renames";

// A journal holds a run's records, a few dozen bytes a copy; anything
// larger than this is no journal of ours, and is not read.
constexpr off_t kLargestJournal = off_t{64} << 20;

// Creating the journal can race with a run that removes it: it is made
// anew then.
constexpr int kOpenTries = 4;

// The journals of the runs under way and what they learnt of drives.
struct Journals {
  std::mutex lock;
  int runs = 0;
  std::unordered_map<dev_t, bool> renamesKeepTimes;
  // By folder path; an invalid one where none could be opened.
  std::unordered_map<std::string, UniqueFd> open;
};

Journals& State() {
  static Journals journals;
  return journals;
}

// The journal of `folder`, open for appending and held with a shared
// lock, which the runs that write to it share. The lock is waited for:
// only a repair or a run that removes the journal holds it alone, each
// for a moment.
UniqueFd OpenJournal(int folder) {
  for (int attempt = 0; attempt < kOpenTries; ++attempt) {
    UniqueFd journal(Uninterrupted(
        kernel.openat, folder, kJournalName,
        O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, mode_t{0600}));
    if (!journal.valid()) return journal;
    // A file system that cannot lock still takes records: a repair
    // meanwhile only dates copies as their runs are about to.
    Uninterrupted(kernel.flock, journal.get(), LOCK_SH);
    // Removed by a run that ended between the open and the lock.
    if (NameIsFile(folder, kJournalName, journal.get())) return journal;
  }
  return UniqueFd();
}

// The journal that records a rename into `folderPath` on `device`; -1
// where none is to be written.
int JournalFor(const JournaledRename& rename, bool openIt) {
  Journals& journals = State();
  const std::lock_guard<std::mutex> lock(journals.lock);
  if (journals.runs == 0) return -1;
  auto known = journals.renamesKeepTimes.find(rename.device);
  // A drive with a block device of its own keeps a file's times in a
  // rename; another FUSE drive shows what it does in its first.
  if (known == journals.renamesKeepTimes.end() && !OnFuseDrive(rename.folder, rename.device)) {
    known = journals.renamesKeepTimes.emplace(rename.device, true).first;
  }
  if (known != journals.renamesKeepTimes.end() && known->second) return -1;
  auto found = journals.open.find(rename.folderPath);
  if (found == journals.open.end()) {
    if (!openIt) return -1;
    found = journals.open.emplace(rename.folderPath, OpenJournal(rename.folder)).first;
  }
  return found->second.get();
}

// A record: a head ("+" with the size and the times, or "-" for one
// undone), the temporary name and the real name, each ended by a NUL,
// which no name holds. Appended in one write, so that a kill leaves it
// whole or not at all.
void Append(int journal, const std::string& head, const JournaledRename& rename) {
  std::string record = head;
  record.push_back('\0');
  record.append(rename.part).push_back('\0');
  record.append(rename.name).push_back('\0');
  // Opened for appending: Linux's pwrite appends there, whatever the offset.
  Uninterrupted(kernel.pwrite, journal, record.data(), record.size(), off_t{0});
}

struct Record {
  bool undone;
  std::string_view part;
  std::string_view name;
  off_t size;
  timespec times[2];
};

bool ParseHead(std::string_view head, Record& record) {
  record = Record{};
  if (head == "-") {
    record.undone = true;
    return true;
  }
  const std::string text(head);
  std::int64_t size = 0;
  std::int64_t seconds[2] = {};
  long nanoseconds[2] = {};
  char end = 0;
  if (std::sscanf(text.c_str(), "+%" SCNd64 " %" SCNd64 " %ld %" SCNd64 " %ld%c", &size,
                  &seconds[0], &nanoseconds[0], &seconds[1], &nanoseconds[1], &end) != 5 ||
      size < 0) {
    return false;
  }
  record.size = static_cast<off_t>(size);
  for (int i = 0; i < 2; ++i) {
    record.times[i] = timespec{static_cast<time_t>(seconds[i]), nanoseconds[i]};
  }
  return true;
}

// The records of `text` that still stand, the latest for each name. A
// record cut short ends the reading.
std::unordered_map<std::string_view, Record> StandingRecords(std::string_view text) {
  std::unordered_map<std::string_view, Record> standing;
  std::string_view fields[3];
  for (std::size_t field = 0;; field = (field + 1) % 3) {
    const std::size_t end = text.find('\0');
    if (end == std::string_view::npos) break;
    fields[field] = text.substr(0, end);
    text.remove_prefix(end + 1);
    if (field < 2) continue;
    Record record;
    if (!ParseHead(fields[0], record) || fields[1].empty() || fields[2].empty()) break;
    record.part = fields[1];
    record.name = fields[2];
    const auto found = standing.find(record.name);
    if (!record.undone) {
      standing.insert_or_assign(record.name, record);
    } else if (found != standing.end() && found->second.part == record.part) {
      standing.erase(found);
    }
  }
  return standing;
}

bool ReadWhole(int fd, off_t size, std::string& text) {
  text.resize(static_cast<std::size_t>(size));
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t got = Uninterrupted(kernel.pread, fd, text.data() + done, text.size() - done,
                                      static_cast<off_t>(done));
    if (got < 0) return false;
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  text.resize(done);
  return true;
}

// Gives the file that `record` stands for its times where the record
// proves it the renamed copy: its temporary name is gone (while that
// stands, the rename did not take place and the name holds what was there
// before) and it has the copy's size.
void DateRenamedCopy(int folder, const Record& record) {
  const std::string part(record.part);
  const std::string name(record.name);
  struct stat status;
  if (Uninterrupted(kernel.fstatat, folder, part.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 ||
      errno != ENOENT) {
    return;
  }
  // For reading: its owner dates a file that it may not write.
  const UniqueFd file(Uninterrupted(kernel.openat, folder, name.c_str(),
                                    O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                                    mode_t{0}));
  if (!file.valid() || Uninterrupted(kernel.fstat, file.get(), &status) != 0 ||
      !S_ISREG(status.st_mode) || status.st_size != record.size) {
    return;
  }
  Uninterrupted(kernel.futimens, file.get(), record.times);
}

}  // namespace

RenameJournalRun::RenameJournalRun() {
  Journals& journals = State();
  const std::lock_guard<std::mutex> lock(journals.lock);
  ++journals.runs;
}

RenameJournalRun::~RenameJournalRun() {
  Journals& journals = State();
  const std::lock_guard<std::mutex> lock(journals.lock);
  if (--journals.runs > 0) return;
  for (const auto& [folderPath, journal] : journals.open) {
    if (!journal.valid()) continue;
    // Another process's runs still write to it: the last of them removes it.
    if (Uninterrupted(kernel.flock, journal.get(), LOCK_EX | LOCK_NB) != 0) continue;
    const std::string path = folderPath + '/' + kJournalName;
    if (NameIsFile(AT_FDCWD, path, journal.get())) {
      Uninterrupted(kernel.unlinkat, AT_FDCWD, path.c_str(), 0);
    }
  }
  journals.open.clear();
  journals.renamesKeepTimes.clear();
}

void RecordRename(const JournaledRename& rename) {
  const int journal = JournalFor(rename, true);
  if (journal < 0) return;
  char head[96];
  std::snprintf(head, sizeof head, "+%" PRId64 " %" PRId64 " %ld %" PRId64 " %ld",
                static_cast<std::int64_t>(rename.size),
                static_cast<std::int64_t>(rename.times[0].tv_sec), rename.times[0].tv_nsec,
                static_cast<std::int64_t>(rename.times[1].tv_sec), rename.times[1].tv_nsec);
  Append(journal, head, rename);
}

void RecordRenameUndone(const JournaledRename& rename) {
  const int journal = JournalFor(rename, false);
  if (journal >= 0) Append(journal, "-", rename);
}

void LearnRenameKeepsTimes(dev_t device, bool kept) {
  Journals& journals = State();
  const std::lock_guard<std::mutex> lock(journals.lock);
  if (journals.runs > 0) journals.renamesKeepTimes.emplace(device, kept);
}

bool RepairAbandonedRenames(int folder) {
  UniqueFd journal(Uninterrupted(kernel.openat, folder, kJournalName,
                                 O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                                 mode_t{0}));
  if (!journal.valid()) return false;
  // Held by a run under way, or not lockable here: it stays.
  struct stat status;
  if (Uninterrupted(kernel.flock, journal.get(), LOCK_EX | LOCK_NB) != 0 ||
      !NameIsFile(folder, kJournalName, journal.get()) ||
      Uninterrupted(kernel.fstat, journal.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
    return false;
  }
  std::string text;
  if (status.st_size <= kLargestJournal && ReadWhole(journal.get(), status.st_size, text)) {
    for (const auto& [name, record] : StandingRecords(text)) DateRenamedCopy(folder, record);
  }
  Uninterrupted(kernel.unlinkat, folder, kJournalName, 0);
  return true;
}

bool IsRenameJournalName(std::string_view name) { return name == kJournalName; }

}  // namespace qel::posix
