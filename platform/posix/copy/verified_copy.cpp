#include "platform/posix/copy/verified_copy.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <utility>

#include "platform/posix/copy/backup_destinations.h"
#include "platform/posix/copy/destination_entry.h"
#include "platform/posix/copy/imported_for_backups.h"
#include "platform/posix/kernel_calls.h"
#include "platform/posix/unique_fd.h"
#include "platform/posix/win32_errors.h"

namespace qel::posix {

namespace {

// A batch of copies read back together: enough files that one syncfs()
// serves many, few enough bytes that they are still in the drive's reach
// of the page cache when they are dropped and read.
constexpr std::size_t kBatchFiles = 256;
constexpr std::uint64_t kBatchBytes = std::uint64_t{256} << 20;

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

// A pair whose copies wait to be read back.
struct VerifiedCopy::Pending {
  VerifiedPair result;
  FileCopy copy;  // its targets in the order of result.endings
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
  std::vector<std::string> backups;
  const bool belowMainRoot = BackupTargets(mainTarget, options_, backups);
  result.endings.resize(1 + options_.backupRoots.size());
  result.endings[0].target = mainTarget;
  for (std::size_t i = 0; i < backups.size(); ++i) result.endings[i + 1].target = backups[i];

  FileCopy& copy = pending.copy;
  copy.Start(result.endings.size(), 0, CopyWay{true, options_.compareExisting, options_.verify});
  copy.source() = source;
  copy.target(0).imported = ImportedForBackups(mainTarget);
  for (std::size_t i = 0; i < result.endings.size(); ++i) {
    CopyTarget& target = copy.target(i);
    // The copy is read back after the folder cache has moved on.
    target.keepFolder = true;
    SplitFolderAndName(result.endings[i].target, target.folderPath, target.name);
    if (i == 0) continue;
    target.backupRoot = &options_.backupRoots[i - 1];
    if (!belowMainRoot) target.Fail(ERROR_BAD_PATHNAME);
  }
  if (source.empty() || mainTarget.empty()) copy.Fail(ERROR_INVALID_NAME);
  copy.Run(&folders_, &askReplace, buffer_, chunkDone);
  placed_.clear();
  for (CopyTarget& target : copy.targets()) {
    if (!target.placed) continue;
    placed_.push_back(&target);
    waitingBytes_ += static_cast<std::uint64_t>(copy.card().st_size);
  }
  Placed(placed_);
  for (CopyTarget& target : copy.targets()) target.Release();
  const bool cancelled = copy.cancelled();
  // Without verification nothing is read back, so nothing need wait.
  const bool batchFull = waiting_.size() >= kBatchFiles || waitingBytes_ >= kBatchBytes;
  if (options_.verify && batchFull && !cancelled) ReadAheadAfter(pair);
  if (cancelled || !options_.verify || batchFull) Flush();
  return !cancelled;
}

void VerifiedCopy::Placed(const std::vector<CopyTarget*>& targets) {
  for (CopyTarget* target : targets) {
    int folder;
    if (folders_.Open(target->folderPath, folder) == ERROR_SUCCESS) folders_.MarkChanged();
    target->Release();
  }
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
    for (CopyTarget& target : pending->copy.targets()) {
      struct stat folder;
      if (!target.placed || target.OpenFolder(folders_) != ERROR_SUCCESS ||
          Uninterrupted(kernel.fstat, target.folder, &folder) != 0 ||
          std::find(synced.begin(), synced.end(), folder.st_dev) != synced.end()) {
        continue;
      }
      synced.push_back(folder.st_dev);
      // Speed only: each copy's own fdatasync() says whether it is durable.
      Uninterrupted(kernel.syncfs, target.folder);
    }
  }
}

void VerifiedCopy::Verify(Pending& pending) {
  FileCopy& copy = pending.copy;
  if (options_.verify) {
    // Each copy that differs goes, and is written and checked once more.
    std::vector<CopyTarget*> again;
    for (CopyTarget& target : copy.targets()) {
      if (!target.placed || MatchesOnDrive(target, copy.hash())) continue;
      DWORD error = target.OpenFolder(folders_);
      if (error == ERROR_SUCCESS) error = target.Restart(CopyTarget::Plan::kWrite, copy.card().st_mode);
      if (error != ERROR_SUCCESS) {
        target.Fail(error);
      } else {
        again.push_back(&target);
      }
    }
    if (!again.empty()) {
      copy.WriteAgain(again, buffer_);
      placed_.clear();
      for (CopyTarget* target : again) {
        if (target->placed) placed_.push_back(target);
      }
      Placed(placed_);
      for (CopyTarget* target : placed_) {
        if (!MatchesOnDrive(*target, copy.hash())) target->Fail(QEL_ERROR_COPY_DIFFERS);
      }
    }
  }
  Conclude(pending);
}

void VerifiedCopy::Conclude(Pending& pending) {
  FileCopy& copy = pending.copy;
  VerifiedPair& result = pending.result;
  for (std::size_t i = 0; i < result.endings.size(); ++i) {
    CopyTarget& target = copy.target(i);
    DestinationEnding& ending = result.endings[i];
    ending.outcome = target.outcome;
    ending.error = target.error;
    if (target.placed && target.plan != CopyTarget::Plan::kSettled) {
      ending.outcome = QEL_OUTCOME_COPIED;
      ending.error = ERROR_SUCCESS;
      ending.bytes = static_cast<std::uint64_t>(copy.card().st_size);
      ending.verified = options_.verify;
    } else if (target.plan == CopyTarget::Plan::kKeep && options_.compareExisting &&
               copy.hashedWhole()) {
      const Stored stored = CompareOnDrive(target, copy.hash());
      ending.verified = stored == Stored::kSame;
      // A backup's look-alike, of other bytes, is another file, which a
      // backup never replaces.
      if (stored == Stored::kOther && !target.main()) {
        ending.outcome = QEL_OUTCOME_FAILED;
        ending.error = ERROR_FILE_EXISTS;
      }
    }
    target.Release();
  }
  result.hashed = copy.hashedWhole();
  if (result.hashed) result.hash = copy.hash();
  pairDone_(result);
}

VerifiedCopy::Stored VerifiedCopy::CompareOnDrive(CopyTarget& target, const ContentHash& hash) {
  if (target.OpenFolder(folders_) != ERROR_SUCCESS) return Stored::kUnread;
  UniqueFd copy;
  return ReadStored(target, hash, copy);
}

VerifiedCopy::Stored VerifiedCopy::ReadStored(CopyTarget& target, const ContentHash& hash,
                                             UniqueFd& copy) {
  // Blocking reads: some FUSE drivers answer a non-blocking one with EAGAIN.
  copy.Reset(Uninterrupted(kernel.openat, target.folder, target.name.c_str(),
                           O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, mode_t{0}));
  ContentHash stored{};
  std::uint64_t bytes = 0;
  if (!copy.valid() || HashAsStored(copy.get(), buffer_, stored, bytes) != ERROR_SUCCESS) {
    return Stored::kUnread;
  }
  return stored == hash ? Stored::kSame : Stored::kOther;
}

bool VerifiedCopy::MatchesOnDrive(CopyTarget& target, const ContentHash& hash) {
  if (target.OpenFolder(folders_) != ERROR_SUCCESS) return false;
  UniqueFd copy;
  if (ReadStored(target, hash, copy) == Stored::kSame) return true;
  // Only the copy this request made and read goes: a file that took its
  // name since stays.
  struct stat opened;
  struct stat named;
  const bool ours =
      !copy.valid() ||
      (Uninterrupted(kernel.fstat, copy.get(), &opened) == 0 &&
       Uninterrupted(kernel.fstatat, target.folder, target.name.c_str(), &named,
                     AT_SYMLINK_NOFOLLOW) == 0 &&
       SameFile(opened, named));
  if (ours) Uninterrupted(kernel.unlinkat, target.folder, target.name.c_str(), 0);
  target.placed = false;
  return false;
}

}  // namespace qel::posix
