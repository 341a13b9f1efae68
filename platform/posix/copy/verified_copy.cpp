#include "platform/posix/copy/verified_copy.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <utility>

#include "platform/posix/copy/backup_destinations.h"
#include "platform/posix/copy/copy_file.h"
#include "platform/posix/copy/destination_entry.h"
#include "platform/posix/copy/part_file.h"
#include "platform/posix/kernel_calls.h"
#include "platform/posix/unique_fd.h"
#include "platform/posix/win32_errors.h"

namespace qel::posix {

namespace {

// A card file that ends before the size it had when it was opened: what
// was read of it is not the file.
constexpr DWORD ERROR_HANDLE_EOF = 38;

// A batch of copies read back together: enough files that one syncfs()
// serves many, few enough bytes that they are still in the drive's reach
// of the page cache when they are dropped and read.
constexpr std::size_t kBatchFiles = 256;
constexpr std::uint64_t kBatchBytes = std::uint64_t{256} << 20;

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

struct VerifiedCopy::Target {
  // What is to be done at this destination.
  enum class Plan {
    kWrite,    // a new file
    kReplace,  // over the existing file, as the replace question allowed
    kKeep,     // the existing file stays; `ending` says how it ended
    kSettled,  // `ending` is final
  };

  DestinationEnding* ending = nullptr;
  bool main = false;
  const std::string* backupRoot = nullptr;  // null for the main destination
  std::string folderPath;
  std::string name;
  // Its own descriptor while it is written or read: the folder cache may
  // close its own. Closed while the copy waits to be read back.
  UniqueFd folder;
  Plan plan = Plan::kSettled;
  std::unique_ptr<PartFile> part;
  bool placed = false;

  bool Writing() const { return plan == Plan::kWrite || plan == Plan::kReplace; }

  void Fail(DWORD error) {
    ending->outcome = QEL_OUTCOME_FAILED;
    ending->error = error;
    plan = Plan::kSettled;
    part.reset();
  }

  DWORD OpenFolder(DestinationFolders& folders) {
    if (folder.valid()) return ERROR_SUCCESS;
    int fd;
    if (const DWORD error = folders.Open(folderPath, fd)) return error;
    folder.Reset(Uninterrupted(kernel.fcntl, fd, F_DUPFD_CLOEXEC, 0));
    return folder.valid() ? ERROR_SUCCESS : DestinationError(errno);
  }

  // A new copy from the start of a card file of mode `cardMode`: `replace`
  // when an existing file is to go.
  DWORD StartCopy(DestinationFolders& folders, bool replace, mode_t cardMode) {
    if (const DWORD error = OpenFolder(folders)) return error;
    plan = replace ? Plan::kReplace : Plan::kWrite;
    placed = false;
    part = std::make_unique<PartFile>(folder.get());
    return part->Create(replace, cardMode);
  }
};

// A pair whose copies wait to be read back.
struct VerifiedCopy::Pending {
  VerifiedPair result;
  std::vector<Target> targets;  // point into result.endings
  std::string source;
  struct stat card {};
};

VerifiedCopy::VerifiedCopy(const CopyOptions& options, DestinationFolders& folders,
                           CardFileOf cardFileOf, PairDone pairDone)
    : options_(options),
      folders_(folders),
      cardFileOf_(std::move(cardFileOf)),
      pairDone_(std::move(pairDone)) {}

VerifiedCopy::~VerifiedCopy() = default;

bool VerifiedCopy::Copy(std::size_t pair, const std::string& source, const std::string& mainTarget,
                        const ReplaceQuestion& askReplace, const ChunkDone& chunkDone) {
  waiting_.push_back(std::make_unique<Pending>());
  Pending& pending = *waiting_.back();
  VerifiedPair& result = pending.result;
  result.pair = pair;
  pending.source = source;
  std::vector<std::string> backups;
  const bool belowMainRoot = BackupTargets(mainTarget, options_, backups);
  result.endings.resize(1 + options_.backupRoots.size());
  result.endings[0].target = mainTarget;
  for (std::size_t i = 0; i < backups.size(); ++i) result.endings[i + 1].target = backups[i];

  UniqueFd card;
  const DWORD openError = source.empty() || mainTarget.empty()
                              ? ERROR_INVALID_NAME
                              : OpenSourceFile(source, card, pending.card);
  std::vector<Target>& targets = pending.targets;
  targets.resize(result.endings.size());
  bool cancelled = false;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    Target& target = targets[i];
    target.ending = &result.endings[i];
    target.main = i == 0;
    if (!target.main) target.backupRoot = &options_.backupRoots[i - 1];
    if (cancelled) {
      target.Fail(ERROR_CANCELLED);
    } else if (openError != ERROR_SUCCESS) {
      target.Fail(openError);
    } else if (!target.main && !belowMainRoot) {
      target.Fail(ERROR_BAD_PATHNAME);
    } else {
      Prepare(target, pending.card, askReplace);
    }
    cancelled = target.ending->error == ERROR_CANCELLED;
  }

  std::vector<Target*> writers;
  bool compareKept = false;
  for (Target& target : targets) {
    if (target.Writing()) writers.push_back(&target);
    compareKept = compareKept || (target.plan == Target::Plan::kKeep && options_.compareExisting);
  }
  if (!cancelled && (!writers.empty() || compareKept)) {
    if (const DWORD error = Write(card.get(), pending.card, writers, result.hash, chunkDone)) {
      for (Target* target : writers) {
        if (target->Writing()) target->Fail(error);
      }
      cancelled = error == ERROR_CANCELLED;
    } else {
      result.hashed = true;
      for (Target* target : writers) {
        if (target->Writing()) Place(*target, askReplace);
        if (target->placed) waitingBytes_ += static_cast<std::uint64_t>(pending.card.st_size);
      }
      cancelled = result.endings[0].error == ERROR_CANCELLED;
    }
  }
  // Reopened when the copies are read back: a batch holds no descriptors.
  for (Target& target : targets) target.folder.Reset();
  // Without verification nothing is read back, so nothing need wait.
  const bool batchFull = waiting_.size() >= kBatchFiles || waitingBytes_ >= kBatchBytes;
  if (options_.verify && batchFull && !cancelled) ReadAheadAfter(pair);
  if (cancelled || !options_.verify || batchFull) Flush();
  return !cancelled;
}

void VerifiedCopy::ReadAheadAfter(std::size_t pair) {
  std::string path;
  std::uint64_t bytes = 0;
  std::uint64_t asked = 0;
  for (std::size_t next = pair + 1, files = 0;
       files < kBatchFiles && asked < kBatchBytes && cardFileOf_(next, path, bytes);
       ++next, ++files) {
    // Non-blocking, so that a FIFO cannot hang the copy; only files are asked for.
    UniqueFd card(Uninterrupted(kernel.openat, AT_FDCWD, path.c_str(),
                                O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode_t{0}));
    struct stat status;
    if (!card.valid() || Uninterrupted(kernel.fstat, card.get(), &status) != 0 ||
        !S_ISREG(status.st_mode)) {
      continue;
    }
    // Advice only.
    kernel.posix_fadvise(card.get(), 0, 0, POSIX_FADV_WILLNEED);
    asked += bytes;
  }
}

void VerifiedCopy::Flush() {
  if (options_.verify) SyncWaiting();
  while (!waiting_.empty()) {
    Verify(*waiting_.front());
    waiting_.pop_front();
  }
  waitingBytes_ = 0;
}

void VerifiedCopy::SyncWaiting() {
  std::vector<dev_t> synced;
  for (const std::unique_ptr<Pending>& pending : waiting_) {
    for (Target& target : pending->targets) {
      struct stat folder;
      if (!target.placed || target.OpenFolder(folders_) != ERROR_SUCCESS ||
          Uninterrupted(kernel.fstat, target.folder.get(), &folder) != 0 ||
          std::find(synced.begin(), synced.end(), folder.st_dev) != synced.end()) {
        continue;
      }
      synced.push_back(folder.st_dev);
      // Speed only: each copy's own fdatasync() says whether it is durable.
      Uninterrupted(kernel.syncfs, target.folder.get());
    }
  }
}

void VerifiedCopy::Verify(Pending& pending) {
  if (options_.verify) {
    // Each copy that differs goes, and is written and checked once more.
    std::vector<Target*> again;
    for (Target& target : pending.targets) {
      if (!target.placed || MatchesOnDrive(target, pending.result.hash, true)) continue;
      if (const DWORD error = target.StartCopy(folders_, false, pending.card.st_mode)) {
        target.Fail(error);
      } else {
        again.push_back(&target);
      }
    }
    if (!again.empty()) RetryDiffering(pending, again);
  }
  Conclude(pending);
}

void VerifiedCopy::RetryDiffering(Pending& pending, const std::vector<Target*>& again) {
  UniqueFd card;
  struct stat status;
  DWORD error = OpenSourceFile(pending.source, card, status);
  ContentHash reread{};
  if (error == ERROR_SUCCESS) {
    error = Write(card.get(), pending.card, again, reread, [](std::uint64_t) { return true; });
  }
  // The name this request freed was taken meanwhile: whoever took it did
  // not agree to lose it.
  const ReplaceQuestion keepNewcomer = [](DestinationEnding& ending) {
    ending.outcome = QEL_OUTCOME_FAILED;
    ending.error = ERROR_FILE_EXISTS;
    return false;
  };
  for (Target* target : again) {
    if (error != ERROR_SUCCESS) {
      target->Fail(error);
    } else if (reread != pending.result.hash) {
      // The card reads otherwise than before: neither copy can be trusted.
      target->Fail(QEL_ERROR_COPY_DIFFERS);
    } else if (target->Writing()) {
      Place(*target, keepNewcomer);
      if (target->placed && !MatchesOnDrive(*target, pending.result.hash, true)) {
        target->Fail(QEL_ERROR_COPY_DIFFERS);
      }
    }
  }
}

void VerifiedCopy::Conclude(Pending& pending) {
  for (Target& target : pending.targets) {
    if (target.placed && target.plan != Target::Plan::kSettled) {
      target.ending->outcome = QEL_OUTCOME_COPIED;
      target.ending->error = ERROR_SUCCESS;
      target.ending->bytes = static_cast<std::uint64_t>(pending.card.st_size);
      target.ending->verified = options_.verify;
    } else if (target.plan == Target::Plan::kKeep && options_.compareExisting &&
               pending.result.hashed) {
      target.ending->verified = MatchesOnDrive(target, pending.result.hash, false);
    }
    target.folder.Reset();
  }
  pairDone_(pending.result);
}

void VerifiedCopy::Prepare(Target& target, const struct stat& card,
                           const ReplaceQuestion& askReplace) {
  SplitFolderAndName(target.ending->target, target.folderPath, target.name);
  if (target.name.empty()) return target.Fail(ERROR_INVALID_NAME);
  // A backup root that is not there (a drive not mounted, say) is never
  // made: its files would land on whatever lies below its place.
  struct stat root;
  if (target.backupRoot != nullptr &&
      (Uninterrupted(kernel.fstatat, AT_FDCWD, target.backupRoot->c_str(), &root, 0) != 0 ||
       !S_ISDIR(root.st_mode))) {
    return target.Fail(ERROR_PATH_NOT_FOUND);
  }
  if (const DWORD error = target.OpenFolder(folders_)) return target.Fail(error);

  const Destination found = ExamineDestination(target.folder.get(), target.name, card);
  if (const DWORD error = RefusedDestination(found)) return target.Fail(error);
  bool replace = false;
  if (found == Destination::kTaken) {
    if (target.main) {
      if (!askReplace(*target.ending)) {
        target.plan = target.ending->outcome == QEL_OUTCOME_FAILED ? Target::Plan::kSettled
                                                                   : Target::Plan::kKeep;
        return;
      }
      replace = true;
    } else {
      struct stat existing;
      if (Uninterrupted(kernel.fstatat, target.folder.get(), target.name.c_str(), &existing,
                        AT_SYMLINK_NOFOLLOW) != 0 ||
          !HoldsSameFile(existing, card)) {
        return target.Fail(ERROR_FILE_EXISTS);
      }
      target.ending->outcome = QEL_OUTCOME_ALREADY_THERE;
      target.plan = Target::Plan::kKeep;
      return;
    }
  }
  if (const DWORD error = target.StartCopy(folders_, replace, card.st_mode)) target.Fail(error);
}

DWORD VerifiedCopy::Write(int source, const struct stat& card, const std::vector<Target*>& writers,
                          ContentHash& hash, const ChunkDone& chunkDone) {
  const std::uint64_t size = static_cast<std::uint64_t>(card.st_size);
  if (buffer_.size() < kVerifiedBlockBytes) buffer_.resize(kVerifiedBlockBytes);
  HashStream stream;
  std::uint64_t offset = 0;
  while (offset < size) {
    const std::size_t wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(buffer_.size(), size - offset));
    const ssize_t got = Uninterrupted(kernel.pread, source, buffer_.data(), wanted,
                                      static_cast<off_t>(offset));
    if (got < 0) return SourceError(errno);
    if (got == 0) return ERROR_HANDLE_EOF;
    const std::size_t block = static_cast<std::size_t>(got);
    stream.Add(buffer_.data(), block);
    for (Target* target : writers) {
      if (!target->Writing()) continue;
      const int fd = target->part->fd();
      if (const DWORD error = WriteAll(fd, buffer_.data(), block, static_cast<off_t>(offset))) {
        target->Fail(error);
      } else if (size >= kLargeFileBytes) {
        Uninterrupted(kernel.sync_file_range, fd, static_cast<off_t>(offset),
                      static_cast<off_t>(block), SYNC_FILE_RANGE_WRITE);
      }
    }
    offset += block;
    if (!chunkDone(offset)) return ERROR_CANCELLED;
  }
  hash = stream.Digest();
  for (Target* target : writers) {
    if (!target->Writing()) continue;
    if (const DWORD error = target->part->Finish(card)) target->Fail(error);
  }
  return ERROR_SUCCESS;
}

void VerifiedCopy::Place(Target& target, const ReplaceQuestion& askReplace) {
  const bool replace = target.plan == Target::Plan::kReplace;
  DWORD error = target.part->PutInPlace(target.name, replace);
  if (error == ERROR_ALREADY_EXISTS && !replace) {
    // Taken while the copy ran: a backup keeps it, and the main
    // destination's owner is asked, as before a copy.
    if (!target.main) return target.Fail(ERROR_FILE_EXISTS);
    if (!askReplace(*target.ending)) {
      target.plan = target.ending->outcome == QEL_OUTCOME_FAILED ? Target::Plan::kSettled
                                                                 : Target::Plan::kKeep;
      target.part.reset();
      return;
    }
    error = target.part->PutInPlace(target.name, true);
  }
  if (error != ERROR_SUCCESS) return target.Fail(error);
  int folder;
  if (folders_.Open(target.folderPath, folder) == ERROR_SUCCESS) folders_.MarkChanged();
  target.part.reset();
  target.folder.Reset();
  target.placed = true;
}

bool VerifiedCopy::MatchesOnDrive(Target& target, const ContentHash& hash, bool removeIfNot) {
  if (target.OpenFolder(folders_) != ERROR_SUCCESS) return false;
  // Blocking reads: some FUSE drivers answer a non-blocking one with EAGAIN.
  UniqueFd copy(Uninterrupted(kernel.openat, target.folder.get(), target.name.c_str(),
                              O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, mode_t{0}));
  ContentHash stored{};
  std::uint64_t bytes = 0;
  if (copy.valid() && HashAsStored(copy.get(), buffer_, stored, bytes) == ERROR_SUCCESS &&
      stored == hash) {
    return true;
  }
  if (!removeIfNot) return false;
  // Only the copy this request made and read goes: a file that took its
  // name since stays.
  struct stat opened;
  struct stat named;
  const bool ours =
      !copy.valid() ||
      (Uninterrupted(kernel.fstat, copy.get(), &opened) == 0 &&
       Uninterrupted(kernel.fstatat, target.folder.get(), target.name.c_str(), &named,
                     AT_SYMLINK_NOFOLLOW) == 0 &&
       SameFile(opened, named));
  if (ours) Uninterrupted(kernel.unlinkat, target.folder.get(), target.name.c_str(), 0);
  target.placed = false;
  return false;
}

}  // namespace qel::posix
