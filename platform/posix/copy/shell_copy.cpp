// SHFileOperationW over POSIX: the copy request the library makes.
//
// Supported is FO_COPY with FOF_MULTIDESTFILES: source k of pFrom is copied
// to path k of pTo. Missing destination folders are made without asking,
// as with FOF_NOCONFIRMMKDIR; the remaining flags only concern the shell's
// windows and undo, which Linux has not. Sources must be files: a folder
// (or any other kind of entry) fails its pair with ERROR_NOT_SUPPORTED.
//
// Each file goes through the copy step (file_copy.h): written unnamed, or
// under a temporary name, in its destination folder and put in place when
// complete (part_file.h); a long request's small files may be copied on
// threads of their own (copies_ahead.h), every handler still being called
// on the caller's thread, in the same order and with the same values. An
// existing destination is replaced only with FOF_NOCONFIRMATION or when
// the host's confirmation handler consents (copy_handlers.h); with no
// handler it is skipped and the request reports an aborted operation. A
// failed file does not stop the others; the call returns the error of the first one, or
// ERROR_CANCELLED when the host cancelled. Before it returns, the request
// syncs each file system it changed, after a cancel or a failure too: what
// was put in place is on stable storage when the call returns. A file is
// copied only once that sync succeeded; where it failed, the files it was
// to keep fail with its error.
//
// The plan and the progress totals count each source at the size the
// request gives in knownPairs (a Linux extension: the size the collection
// saw), else at its size when the request starts; the copy itself takes
// the file as it is when opened. A source that ends before either size
// fails its pair with ERROR_HANDLE_EOF: a card file whose data ends short
// of its listed size is damaged, and no copy of it takes its name.
//
// Every path the handlers hear is the host form of the public header: the
// real Linux path as UTF-16, made when a handler is to hear it. The
// plan handler hears every pair before anything is done and may decline
// the request; the file handler hears how each pair ended, exactly once,
// the pairs a cancel left unreached included.
//
// Malformed requests fail before anything is copied: a null record or list,
// another wFunc or no FOF_MULTIDESTFILES with ERROR_INVALID_PARAMETER; an
// empty source list, lists of different lengths or lists that do not end
// where the path lengths in knownPairs say with DE_INVALIDFILES.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/posix/copy/backup_destinations.h"
#include "platform/posix/copy/copies_ahead.h"
#include "platform/posix/copy/copy_handlers.h"
#include "platform/posix/copy/copy_options.h"
#include "platform/posix/copy/destination_entry.h"
#include "platform/posix/copy/destination_folders.h"
#include "platform/posix/copy/drive_progress.h"
#include "platform/posix/copy/file_copy.h"
#include "platform/posix/copy/host_forms.h"
#include "platform/posix/copy/imported_for_backups.h"
#include "platform/posix/copy/request_pairs.h"
#include "platform/posix/copy/verified_copy.h"
#include "platform/posix/kernel_calls.h"
#include "platform/posix/path_names.h"
#include "platform/posix/posix_calls.h"
#include "platform/posix/win32_errors.h"

namespace qel::posix {

namespace {

// Pairs copied one by one before small files are copied ahead on threads
// of their own: a small request is not worth a thread.
constexpr std::size_t kPairsBeforeAhead = 64;

// How one pair ended: a QEL_OUTCOME_* and, for a failure, its error and
// the errno behind it. A cancel that came while the pair was in hand fails
// it with ERROR_CANCELLED.
struct Ending {
  std::uint32_t outcome;
  DWORD error;
  int cause;
};

constexpr Ending kCopied{QEL_OUTCOME_COPIED, ERROR_SUCCESS, 0};

// Each pair starts with no cause kept (TakeLatestCause), so the errno of
// a failure is that of the call that failed it.
Ending Failed(DWORD error) { return Ending{QEL_OUTCOME_FAILED, error, TakeLatestCause()}; }

bool IsCancel(const Ending& ending) {
  return ending.outcome == QEL_OUTCOME_FAILED && ending.error == ERROR_CANCELLED;
}

// A pair that was tried. One whose copy is in place is copied once its
// file system's sync has succeeded.
struct Reached {
  Ending ending;
  std::uint64_t bytes;     // copied
  std::size_t fileSystem;  // DestinationFolders::MarkChanged's number, for a copy in place
};

class CopyRequest {
 public:
  CopyRequest(SHFILEOPSTRUCTW& op, std::vector<Pair> pairs)
      : op_(op),
        handlers_(InstalledCopyHandlers()),
        pairs_(std::move(pairs)),
        replaceAll_((op.fFlags & FOF_NOCONFIRMATION) != 0) {
    if (InstalledCopyOptions().NeedsVerifiedCopy()) {
      verified_.emplace(
          InstalledCopyOptions(), folders_,
          [this](std::size_t pair) {
            HostForms forms;
            return AskReplace(HostPathsOf(pairs_[pair], forms));
          },
          [this](const VerifiedPair& done) { ConcludeVerified(done); },
          [this] { return Report(); });
    }
  }

  int Run();

 private:
  bool CopyAll();  // false: the host declined or cancelled
  bool ApprovePlan();
  void QueueAhead(std::size_t next);
  bool QueueAheadIfSmall(std::size_t index);
  // Starts `file` for the plain copy of `pair`: false where its paths
  // name no file.
  bool StartCopy(const Pair& pair, FileCopy& file);
  Ending CopyPair(const Pair& pair, const HostPaths& paths, std::uint64_t& copied);
  Ending CopyAheadPair(CopyAhead& copy, const HostPaths& paths, std::uint64_t& copied);
  // The rest of `file`'s step, here, where the host can be asked.
  Ending FinishCopy(FileCopy& file, const HostPaths& paths, std::uint64_t& copied);
  Answer AskReplace(const HostPaths& paths);
  Ending CopyVerified(const Pair& pair, const HostPaths& paths, std::uint64_t& copied);
  void ConcludeVerified(const VerifiedPair& done);
  void Conclude(const HostPaths& paths, const Ending& ending, std::uint64_t copied);
  void ConcludeReached();  // syncs, then concludes each pair of reached_
  void ConcludeUnreached();
  void Tell(const QelFileOutcome& outcome);
  bool Report();  // false: the host cancelled
  ChunkDone CountChunks(std::uint64_t& copied);

  SHFILEOPSTRUCTW& op_;
  const QelCopyHandlers handlers_;
  const std::vector<Pair> pairs_;
  std::vector<Reached> reached_;  // the pairs tried, in order, without verification
  std::size_t concluded_ = 0;     // pairs whose ending the host has heard
  bool replaceAll_;
  bool skipAll_ = false;
  bool aborted_ = false;
  DWORD firstError_ = ERROR_SUCCESS;
  QelCopyProgress progress_{};
  DestinationFolders folders_;
  // The pair in hand, whose room every pair reuses.
  FileCopy file_;
  std::string target_;  // its destination's Linux path
  std::vector<char> buffer_;
  std::optional<VerifiedCopy> verified_;  // with verification or backups
  // Small files copied ahead, once kPairsBeforeAhead pairs were reached;
  // the pairs before `queuedTo_` were considered for it.
  std::unique_ptr<CopiesAhead> ahead_;
  bool aheadTried_ = false;
  std::size_t queuedTo_ = 0;
  // The plan as the host heard it, while it may still be declined.
  HostForms planForms_;
  std::vector<QelCopyPair> plan_;
};

// The host hears how each pair ended once the sync told whether its copy
// lasts, in the order of the request.
int CopyRequest::Run() {
  const bool completed = CopyAll();
  // The workers stop before the sync, and the copies they made for pairs
  // that a cancel left unreached go away.
  ahead_.reset();
  // Copies that wait to be read back are, and their pairs concluded. What
  // was put in place stays there, so it is made durable even after a
  // cancel or a failure.
  if (verified_) {
    verified_->Flush();
    ReportDrives(verified_->DriveProgress());
  }
  ConcludeReached();
  if (!completed) {
    firstError_ = ERROR_CANCELLED;
    aborted_ = true;
    ConcludeUnreached();
  }
  op_.fAnyOperationsAborted = aborted_ ? TRUE : FALSE;
  return static_cast<int>(firstError_);
}

bool CopyRequest::CopyAll() {
  if (!ApprovePlan()) return false;
  progress_.totalFiles = pairs_.size();
  for (const Pair& pair : pairs_) progress_.totalBytes += pair.plannedBytes;
  if (!Report()) return false;

  std::uint64_t bytesBefore = 0;
  HostForms forms;
  for (const Pair& pair : pairs_) {
    forms.Forget();
    const HostPaths paths = HostPathsOf(pair, forms);
    progress_.currentSource = paths.source;
    progress_.currentDestination = paths.destination;
    if (!Report()) return false;
    std::uint64_t copied = 0;
    TakeLatestCause();  // dropped: a pair's failure has its own cause only
    Ending ending;
    if (verified_) {
      ending = CopyVerified(pair, paths, copied);
    } else {
      const std::size_t index = static_cast<std::size_t>(&pair - pairs_.data());
      QueueAhead(index + 1);
      std::unique_ptr<CopyAhead> ahead = ahead_ ? ahead_->Take(index) : nullptr;
      ending = ahead ? CopyAheadPair(*ahead, paths, copied) : CopyPair(pair, paths, copied);
      const bool placed = ending.outcome == QEL_OUTCOME_COPIED;
      reached_.push_back(Reached{ending, copied, placed ? folders_.MarkChanged() : 0});
    }
    if (IsCancel(ending)) return false;
    // A file skipped, failed or changed since counts as its planned size,
    // so the bytes done reach the total.
    bytesBefore += std::max(copied, pair.plannedBytes);
    progress_.bytesDone = bytesBefore;
    ++progress_.filesDone;
    if (!Report()) return false;
  }
  return true;
}

bool CopyRequest::ApprovePlan() {
  if (handlers_.plan == nullptr) return true;
  plan_.reserve(pairs_.size());
  for (const Pair& pair : pairs_) {
    const HostPaths paths = HostPathsOf(pair, planForms_);
    plan_.push_back(QelCopyPair{paths.source, paths.destination, pair.plannedBytes});
  }
  if (handlers_.plan(handlers_.context, plan_.data(), plan_.size()) != 0) return false;
  // The copy makes each pair's host paths as it reaches it, and again for
  // its ending, so that it holds the paths of no more than one pair at a
  // time; a declined plan keeps them for telling that no pair was reached.
  plan_ = std::vector<QelCopyPair>();
  planForms_ = HostForms();
  return true;
}

// Once kPairsBeforeAhead pairs were reached, the small files among the
// next pairs, from `next` on, are queued to be copied ahead on as many
// threads as are worth it here.
void CopyRequest::QueueAhead(std::size_t next) {
  if (next < kPairsBeforeAhead) return;
  if (!aheadTried_) {
    aheadTried_ = true;
    if (const unsigned workers = CopiesAhead::Workers(); workers > 0) {
      ahead_ = std::make_unique<CopiesAhead>(workers);
      if (!ahead_->Running()) ahead_.reset();
    }
  }
  if (!ahead_) return;
  queuedTo_ = std::max(queuedTo_, next);
  const std::size_t end = std::min(pairs_.size(), next + CopiesAhead::kMostQueued);
  while (queuedTo_ < end && QueueAheadIfSmall(queuedTo_)) ++queuedTo_;
}

// A pair is copied ahead where it is planned small and its destination
// folder is open already. False where the folder is not: it is made once
// its pair is reached, as without copies ahead, and the pairs after it
// wait for that.
bool CopyRequest::QueueAheadIfSmall(std::size_t index) {
  const Pair& pair = pairs_[index];
  if (pair.plannedBytes >= kLargeFileBytes) return true;
  auto copy = std::make_unique<CopyAhead>();
  if (!StartCopy(pair, copy->file)) return true;
  CopyTarget& target = copy->file.target(0);
  if (!folders_.OpenAlready(target.folderPath, target.folder)) return false;
  copy->pair = index;
  target.flush = folders_.FilesNeedSync();
  ahead_->Queue(std::move(copy));
  return true;
}

bool CopyRequest::StartCopy(const Pair& pair, FileCopy& file) {
  file.Start(1, pair.sizeFromRequest ? pair.plannedBytes : 0, CopyWay{});
  CopyTarget& target = file.target(0);
  if (!LinuxPathOf(pair.source, file.source()) || !LinuxPathOf(pair.destination, target_)) {
    return false;
  }
  SplitFolderAndName(target_, target.folderPath, target.name);
  return !target.name.empty();
}

Ending CopyRequest::CopyPair(const Pair& pair, const HostPaths& paths, std::uint64_t& copied) {
  if (!StartCopy(pair, file_)) return Failed(ERROR_INVALID_NAME);
  const Ending ending = FinishCopy(file_, paths, copied);
  // Its file closed with its pair, as a copy ahead's is, not with the next.
  file_.target(0).Release();
  return ending;
}

// The pair copied ahead: its chunks reported here as they would have been
// had it been copied here, and a cancel there withdraws its copy; the rest
// of its step, where it stopped for the host or before a large file, is
// taken here.
Ending CopyRequest::CopyAheadPair(CopyAhead& copy, const HostPaths& paths,
                                  std::uint64_t& copied) {
  CopyTarget& target = copy.file.target(0);
  folders_.OpenAlready(target.folderPath, target.folder);  // the latest again, for MarkChanged
  const FileCopy::Stage stage = copy.file.stage();
  if (stage == FileCopy::Stage::kPlace || stage == FileCopy::Stage::kEnded) {
    const ChunkDone chunkDone = CountChunks(copied);
    for (const std::uint64_t done : copy.chunks) {
      if (chunkDone(done)) continue;
      copy.file.Withdraw();
      return Failed(ERROR_CANCELLED);
    }
  }
  return FinishCopy(copy.file, paths, copied);
}

Ending CopyRequest::FinishCopy(FileCopy& file, const HostPaths& paths, std::uint64_t& copied) {
  const ReplaceQuestion ask = [this, &paths] { return AskReplace(paths); };
  file.Run(&folders_, &ask, buffer_, CountChunks(copied));
  const CopyTarget& target = file.target(0);
  return Ending{target.outcome, target.error, target.cause};
}

Answer CopyRequest::AskReplace(const HostPaths& paths) {
  if (replaceAll_) return Answer::kReplace;
  if (skipAll_) return Answer::kSkipByAnswer;
  if (handlers_.confirmReplace == nullptr) return Answer::kSkipUnanswered;
  switch (handlers_.confirmReplace(handlers_.context, paths.source, paths.destination)) {
    case QEL_CONFLICT_REPLACE:
      return Answer::kReplace;
    case QEL_CONFLICT_REPLACE_ALL:
      replaceAll_ = true;
      return Answer::kReplace;
    case QEL_CONFLICT_SKIP_ALL:
      skipAll_ = true;
      return Answer::kSkipByAnswer;
    case QEL_CONFLICT_CANCEL:
      return Answer::kCancel;
    default:  // QEL_CONFLICT_SKIP, or an answer that is none: nothing is replaced
      return Answer::kSkipByAnswer;
  }
}

// Every pair that did not end copied aborted an operation, but a backup
// that holds the file already; the first failure is the request's answer,
// unless the host cancels.
void CopyRequest::Tell(const QelFileOutcome& outcome) {
  if (outcome.outcome != QEL_OUTCOME_COPIED && outcome.outcome != QEL_OUTCOME_ALREADY_THERE) {
    aborted_ = true;
  }
  if (outcome.outcome == QEL_OUTCOME_FAILED && firstError_ == ERROR_SUCCESS) {
    firstError_ = outcome.error;
  }
  if (handlers_.fileDone != nullptr) handlers_.fileDone(handlers_.context, &outcome);
}

void CopyRequest::Conclude(const HostPaths& paths, const Ending& ending, std::uint64_t copied) {
  ++concluded_;
  QelFileOutcome outcome{};
  outcome.source = paths.source;
  outcome.destination = paths.destination;
  outcome.outcome = ending.outcome;
  outcome.error = ending.error;
  outcome.bytes = ending.outcome == QEL_OUTCOME_COPIED ? copied : 0;
  outcome.systemError = ending.cause;
  Tell(outcome);
}

// The pair at the main destination and each backup; its endings are told
// when known (ConcludeVerified).
Ending CopyRequest::CopyVerified(const Pair& pair, const HostPaths& paths, std::uint64_t& copied) {
  const ReplaceQuestion askReplace = [this, &paths] { return AskReplace(paths); };
  const bool going = verified_->Copy(static_cast<std::size_t>(&pair - pairs_.data()),
                                     LinuxPath(pair.source), LinuxPath(pair.destination),
                                     askReplace, CountChunks(copied));
  return going ? kCopied : Failed(ERROR_CANCELLED);
}

void CopyRequest::ConcludeVerified(const VerifiedPair& done) {
  ++concluded_;
  HostForms forms;
  const HostPaths paths = HostPathsOf(pairs_[done.pair], forms);
  for (std::size_t index = 0; index < done.endings.size(); ++index) {
    const DestinationEnding& ending = done.endings[index];
    const std::u16string backupPath = DecodeUtf8Escaped(ending.target);
    QelFileOutcome outcome{};
    outcome.source = paths.source;
    outcome.destination = index == 0 ? paths.destination : backupPath.c_str();
    outcome.outcome = ending.outcome;
    outcome.error = ending.error;
    outcome.systemError = ending.outcome == QEL_OUTCOME_FAILED ? ending.cause : 0;
    outcome.bytes = ending.bytes;
    outcome.destinationIndex = static_cast<std::uint32_t>(index);
    outcome.verified = ending.verified ? QEL_VERIFIED : QEL_NOT_VERIFIED;
    if (done.hashed) std::copy(done.hash.begin(), done.hash.end(), outcome.hash);
    Tell(outcome);
  }
}

// With backups, each unreached pair is told for every destination. A
// declined plan is told in the paths the host heard it in.
void CopyRequest::ConcludeUnreached() {
  if (handlers_.fileDone == nullptr) return;
  const CopyOptions& options = InstalledCopyOptions();
  HostForms forms;
  for (std::size_t i = concluded_; i < pairs_.size(); ++i) {
    forms.Forget();
    const HostPaths paths = i < plan_.size() ? HostPaths{plan_[i].source, plan_[i].destination}
                                             : HostPathsOf(pairs_[i], forms);
    std::vector<std::string> backups;
    if (verified_) BackupTargets(LinuxPath(pairs_[i].destination), options, backups);
    const std::size_t destinations = verified_ ? 1 + options.backupRoots.size() : 1;
    for (std::size_t index = 0; index < destinations; ++index) {
      const std::u16string backupPath =
          index > 0 && index <= backups.size() ? DecodeUtf8Escaped(backups[index - 1]) : u"";
      QelFileOutcome outcome{};
      outcome.source = paths.source;
      outcome.destination = index == 0 ? paths.destination : backupPath.c_str();
      outcome.outcome = QEL_OUTCOME_NOT_REACHED;
      outcome.destinationIndex = static_cast<std::uint32_t>(index);
      handlers_.fileDone(handlers_.context, &outcome);
    }
  }
}

void CopyRequest::ConcludeReached() {
  const std::vector<SyncOutcome> synced = folders_.SyncChanged();
  HostForms forms;
  for (std::size_t i = 0; i < reached_.size(); ++i) {
    const Reached& reached = reached_[i];
    Ending ending = reached.ending;
    if (ending.outcome == QEL_OUTCOME_COPIED) {
      const SyncOutcome& sync = synced[reached.fileSystem];
      if (sync.error != ERROR_SUCCESS) ending = Ending{QEL_OUTCOME_FAILED, sync.error, sync.cause};
    }
    forms.Forget();
    Conclude(HostPathsOf(pairs_[i], forms), ending, reached.bytes);
  }
  // A file system that was changed but keeps no copy (a folder was made
  // for files that then failed) still fails the request.
  for (const SyncOutcome& sync : synced) {
    if (sync.error == ERROR_SUCCESS) continue;
    aborted_ = true;
    if (firstError_ == ERROR_SUCCESS) firstError_ = sync.error;
  }
}

bool CopyRequest::Report() {
  if (verified_) ReportDrives(verified_->DriveProgress());
  return handlers_.progress == nullptr || handlers_.progress(handlers_.context, &progress_) == 0;
}

// The pair in hand's bytes `copied` (0 before its first chunk) and the
// request's bytes done follow each chunk. It holds two words, so that the
// handler needs no allocation for each pair.
ChunkDone CopyRequest::CountChunks(std::uint64_t& copied) {
  return [this, &copied](std::uint64_t done) {
    progress_.bytesDone += done - copied;
    copied = done;
    return Report();
  };
}

}  // namespace

int SHFileOperationW(LPSHFILEOPSTRUCTW fileOp) {
  if (fileOp == nullptr) return static_cast<int>(ERROR_INVALID_PARAMETER);
  fileOp->fAnyOperationsAborted = FALSE;
  std::vector<Pair> pairs;
  if (const DWORD error = ParsePairs(*fileOp, pairs)) return static_cast<int>(error);
  const int result = CopyRequest(*fileOp, std::move(pairs)).Run();
  ForgetImportedForBackups();
  return result;
}

}  // namespace qel::posix

