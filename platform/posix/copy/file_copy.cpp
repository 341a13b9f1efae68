/*
 * Takes one card file through the stages open, examine, write, place and ended. A step returns at
 * once where the stage is not its own, so a sequence stopped by a question can be run again and
 * goes on where it stood. A destination that fails is settled alone, while a card file that cannot
 * be opened fails them all. The bytes go either through Write, which copies to one destination
 * after another, or through Stream, a single hashed reading whose blocks the caller passes on
 * before it places the copies.
 */
#include "platform/posix/copy/file_copy.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/posix/copy/backup_destinations.h"
#include "platform/posix/copy/destination_folders.h"
#include "platform/posix/kernel_calls.h"
#include "platform/posix/win32_errors.h"

namespace qel::posix {

// Takes the cause left by the latest failing call, so it belongs right after that call. The
// settled plan makes later steps pass the target over; `placed` stays as it was.
void CopyTarget::Fail(DWORD failure) {
  outcome = QEL_OUTCOME_FAILED;
  error = failure;
  cause = TakeLatestCause();
  plan = Plan::kSettled;
  part.reset();
}

// Without `keepFolder` the descriptor is borrowed from `folders`; with it the target gets a
// duplicate of its own, which stays open whatever `folders` does with the first.
DWORD CopyTarget::OpenFolder(DestinationFolders& folders) {
  if (folder >= 0) return ERROR_SUCCESS;
  int opened;
  if (const DWORD failure = folders.Open(folderPath, opened)) return failure;
  if (!keepFolder) {
    folder = opened;
    return ERROR_SUCCESS;
  }
  ownFolder.Reset(Uninterrupted(kernel.fcntl, opened, F_DUPFD_CLOEXEC, 0));
  if (!ownFolder.valid()) return DestinationError(errno);
  folder = ownFolder.get();
  return ERROR_SUCCESS;
}

// The part goes first, as it was made with the folder's descriptor. A borrowed folder stays set;
// an owned one is closed and marked -1, so that OpenFolder opens it again.
void CopyTarget::Release() {
  part.reset();
  if (!keepFolder) return;
  ownFolder.Reset();
  folder = -1;
}

// Replaces any earlier part with a new one. An error is only returned: the caller must pass it to
// Fail.
DWORD CopyTarget::Restart(Plan how, mode_t cardMode) {
  plan = how;
  placed = false;
  part = std::make_unique<PartFile>(folder, folderPath);
  return part->Create(how != Plan::kWrite, cardMode);
}

// Needs the part that Restart made. A failed write settles the target, and callers test Writing()
// before the next block.
void CopyTarget::WriteBlock(const char* data, std::size_t size, std::uint64_t offset,
                            bool large) {
  const int fd = part->fd();
  if (const DWORD failure = WriteAll(fd, data, size, static_cast<off_t>(offset))) {
    Fail(failure);
  } else if (large) {
    // Starts the write-out of this range without waiting for it, so that a large file does not
    // pile up unwritten pages. The result is ignored because the call does not make data durable.
    Uninterrupted(kernel.sync_file_range, fd, static_cast<off_t>(offset), static_cast<off_t>(size),
                  SYNC_FILE_RANGE_WRITE);
  }
}

// Readies the object for another file. `hash_` keeps its old value, which `hashedWhole_` being
// false marks as not this file's.
void FileCopy::Start(std::size_t targets, std::uint64_t leastBytes, const CopyWay& way) {
  leastBytes_ = leastBytes;
  way_ = way;
  cancelled_ = false;
  stage_ = Stage::kOpen;
  examined_ = 0;
  hashedWhole_ = false;
  targets_.resize(targets);
  for (CopyTarget& target : targets_) {
    // Its paths' strings kept, for their room.
    std::string folderPath = std::move(target.folderPath);
    std::string name = std::move(target.name);
    target = CopyTarget{};
    target.folderPath = std::move(folderPath);
    target.name = std::move(name);
  }
}

// With a null `ask` it stops at the first question, and the later steps then do nothing as the
// stage has not moved. A second call with `ask` resumes there.
void FileCopy::Run(DestinationFolders* folders, const ReplaceQuestion* ask,
                   std::vector<char>& buffer, const ChunkDone& chunkDone) {
  Open();
  Examine(folders, ask);
  Write(buffer, chunkDone);
  Place(ask);
}

void FileCopy::Open() {
  if (stage_ != Stage::kOpen) return;
  if (const DWORD error = OpenSourceFile(source_, cardFile_, card_)) return Fail(error);
  stage_ = Stage::kExamine;
}

void FileCopy::Fail(DWORD error) {
  for (CopyTarget& target : targets_) target.Fail(error);
  cardFile_.Reset();
  stage_ = Stage::kEnded;
}

// Reaches only copies whose part is still held: after Release there is nothing left to withdraw
// through.
void FileCopy::Withdraw() {
  for (CopyTarget& target : targets_) {
    if (target.placed && target.part) target.part->Withdraw(target.name);
  }
}

void FileCopy::Examine(DestinationFolders* folders, const ReplaceQuestion* ask) {
  if (stage_ != Stage::kExamine) return;
  for (; examined_ < targets_.size(); ++examined_) {
    CopyTarget& target = targets_[examined_];
    // On a second call the target is already at kAsk, so it is asked about without being examined
    // again.
    if (target.plan == CopyTarget::Plan::kExamine) ExamineTarget(target, folders);
    if (target.plan != CopyTarget::Plan::kAsk) continue;
    // `examined_` is not advanced: if target 0 needs the question, the next call starts at 0
    // again.
    if (ask == nullptr) return;
    if (Answered(target, (*ask)())) target.plan = CopyTarget::Plan::kReplace;
    if (cancelled_) {
      // Nothing more of the pair is done: its other destinations end with it.
      for (std::size_t i = examined_ + 1; i < targets_.size(); ++i) {
        targets_[i].Fail(ERROR_CANCELLED);
      }
      cardFile_.Reset();
      stage_ = Stage::kEnded;
      return;
    }
  }
  stage_ = Stage::kWrite;
}

// Chooses the plan: a free name is written, an empty file replaced, the same file kept; any other
// file leads to a question at the main destination and to a failure at a backup. `folders` may be
// null only where the target's folder is already open.
void FileCopy::ExamineTarget(CopyTarget& target, DestinationFolders* folders) {
  if (target.name.empty()) return target.Fail(ERROR_INVALID_NAME);
  struct stat status;
  if (target.backupRoot != nullptr &&
      (Uninterrupted(kernel.fstatat, AT_FDCWD, target.backupRoot->c_str(), &status, 0) != 0 ||
       !S_ISDIR(status.st_mode))) {
    return target.Fail(ERROR_PATH_NOT_FOUND);
  }
  if (target.folder < 0) {
    if (const DWORD error = target.OpenFolder(*folders)) return target.Fail(error);
    // With read-back no flush is asked for here, since the read-back makes each copy durable
    // itself.
    target.flush = !way_.readBack && folders->FilesNeedSync();
  }
  const Destination found = ExamineDestination(target.folder, target.name, card_);
  if (const DWORD error = RefusedDestination(found)) return target.Fail(error);
  if (found == Destination::kFree) {
    target.plan = CopyTarget::Plan::kWrite;
  } else if (found == Destination::kEmpty) {
    target.plan = CopyTarget::Plan::kReplaceEmpty;
  } else if (target.KeepsSameFile() &&
             Uninterrupted(kernel.fstatat, target.folder, target.name.c_str(), &status,
                           AT_SYMLINK_NOFOLLOW) == 0 &&
             HoldsSameFile(status, card_)) {
    // The name was looked at without following a link, so a link to the same content does not
    // count. If that look fails, the file is treated as a different one.
    target.outcome = QEL_OUTCOME_ALREADY_THERE;
    target.plan = CopyTarget::Plan::kKeep;
  } else if (target.main()) {
    target.plan = CopyTarget::Plan::kAsk;
  } else {
    target.Fail(ERROR_FILE_EXISTS);
  }
}

// True only for a replacement, which the caller carries out. The other answers settle the target
// here, and a skip also clears any error left on it.
bool FileCopy::Answered(CopyTarget& target, Answer answer) {
  switch (answer) {
    case Answer::kReplace:
      return true;
    case Answer::kSkipByAnswer:
    case Answer::kSkipUnanswered:
      target.outcome = answer == Answer::kSkipByAnswer ? QEL_OUTCOME_SKIPPED_BY_ANSWER
                                                       : QEL_OUTCOME_SKIPPED_UNANSWERED;
      target.error = ERROR_SUCCESS;
      target.cause = 0;
      target.plan = CopyTarget::Plan::kKeep;
      target.part.reset();
      break;
    case Answer::kCancel:
      cancelled_ = true;
      target.Fail(ERROR_CANCELLED);
      break;
    case Answer::kRefuse:
      target.Fail(ERROR_FILE_EXISTS);
      break;
  }
  return false;
}

void FileCopy::Write(std::vector<char>& buffer, const ChunkDone& chunkDone) {
  if (stage_ != Stage::kWrite) return;
  // Moved on before the work, so that another run after a question does not write the copies
  // again.
  stage_ = Stage::kPlace;
  writers_.clear();
  for (CopyTarget& target : targets_) {
    if (!target.Writing()) continue;
    if (const DWORD error = target.Restart(target.plan, card_.st_mode)) {
      target.Fail(error);
    } else {
      writers_.push_back(&target);
    }
  }
  DWORD error = ERROR_SUCCESS;
  for (CopyTarget* target : writers_) {
    // Each destination has the card file read for itself, unlike in the hashed readings.
    error = CopyFileData(cardFile_.get(), target->part->fd(),
                         static_cast<std::uint64_t>(card_.st_size), leastBytes_, buffer,
                         chunkDone);
    if (error != ERROR_SUCCESS) target->Fail(error);
  }
  if (error == ERROR_CANCELLED) cancelled_ = true;
  cardFile_.Reset();
  Finish(writers_);
}

// Passes over copies that failed meanwhile, so their first error stands.
void FileCopy::Finish(const std::vector<CopyTarget*>& writers) {
  for (CopyTarget* target : writers) {
    if (!target->Writing()) continue;
    if (const DWORD error = target->part->Finish(card_)) {
      target->Fail(error);
    } else if (target->flush) {
      if (const DWORD failure = target->part->Flush()) target->Fail(failure);
    }
  }
}

DWORD FileCopy::WriteHashed(int card, const std::vector<CopyTarget*>& writers,
                            ContentHash& hash, std::vector<char>& buffer,
                            const ChunkDone& chunkDone) {
  if (buffer.size() < kVerifiedBlockBytes) buffer.resize(kVerifiedBlockBytes);
  const bool large = static_cast<std::uint64_t>(card_.st_size) >= kLargeFileBytes;
  // One buffer serves every block, because each write is over before the next read. A destination
  // that fails is skipped while the reading goes on, so the hash still covers the whole file.
  const CardReading reading{
      [&buffer](std::size_t) { return buffer.data(); },
      [&writers, large](const char* data, std::size_t size, std::uint64_t offset) {
        for (CopyTarget* target : writers) {
          if (target->Writing()) target->WriteBlock(data, size, offset, large);
        }
      }};
  return ReadHashed(card, reading, hash, chunkDone);
}

// Reads exactly the size found at opening, in blocks: with blocks of 4 MiB, a 10 MiB file is asked
// for as 4, 4 and 2. An empty file asks for no room and gets the digest of no bytes. `hash` is set
// only on full success.
DWORD FileCopy::ReadHashed(int card, const CardReading& reading, ContentHash& hash,
                           const ChunkDone& chunkDone) {
  const std::uint64_t size = static_cast<std::uint64_t>(card_.st_size);
  HashStream stream;
  std::uint64_t offset = 0;
  while (offset < size) {
    const std::size_t wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(kVerifiedBlockBytes, size - offset));
    char* room = reading.room(wanted);
    if (room == nullptr) return ERROR_CANCELLED;
    const ssize_t got = Uninterrupted(kernel.pread, card, room, wanted, static_cast<off_t>(offset));
    if (got < 0) return SourceError(errno);
    // The file has become shorter than its size said, which is an error and not a shorter copy.
    if (got == 0) return ERROR_HANDLE_EOF;
    const std::size_t block = static_cast<std::size_t>(got);
    stream.Add(room, block);
    reading.read(room, block, offset);
    // A short read is fine: only the bytes that came are hashed and passed on, and the next read
    // starts right behind them.
    offset += block;
    if (!chunkDone(offset)) return ERROR_CANCELLED;
  }
  hash = stream.Digest();
  return ERROR_SUCCESS;
}

// Reads the targets' plans, so ask before they are handed to writers, which change them. Stream
// takes the answer as an argument for that reason.
bool FileCopy::ReadsCard() const {
  return std::any_of(targets_.begin(), targets_.end(), [this](const CopyTarget& target) {
    return target.Writing() || (target.plan == CopyTarget::Plan::kKeep && way_.hashKept);
  });
}

// The stage moves on to placing whatever the reading gave; the caller must pass the returned error
// on to the copies, which are not failed here.
DWORD FileCopy::Stream(bool readsCard, const CardReading& reading, const ChunkDone& chunkDone) {
  if (stage_ != Stage::kWrite) return ERROR_SUCCESS;
  DWORD error = ERROR_SUCCESS;
  if (readsCard) {
    error = ReadHashed(cardFile_.get(), reading, hash_, chunkDone);
    hashedWhole_ = error == ERROR_SUCCESS;
  }
  return EndStream(error);
}

// For a pair that is not to be read at all: it closes the card file and reports the cancel as
// Stream would.
DWORD FileCopy::StreamCancelled() {
  return stage_ == Stage::kWrite ? EndStream(ERROR_CANCELLED) : ERROR_SUCCESS;
}

DWORD FileCopy::EndStream(DWORD error) {
  stage_ = Stage::kPlace;
  if (error == ERROR_CANCELLED) cancelled_ = true;
  cardFile_.Reset();
  return error;
}

// Stopping at a question leaves the stage as it is; a later call skips the copies already placed
// and goes on with the rest.
void FileCopy::Place(const ReplaceQuestion* ask) {
  if (stage_ != Stage::kPlace) return;
  for (CopyTarget& target : targets_) {
    if (target.Writing() && !target.placed && !PlaceTarget(target, ask)) return;
  }
  stage_ = Stage::kEnded;
}

// False means only that a question is needed and none can be asked: the part is kept and the
// target unchanged, so it can be tried again. Failures and skips return true, as they are settled.
bool FileCopy::PlaceTarget(CopyTarget& target, const ReplaceQuestion* ask) {
  const bool replace = target.plan == CopyTarget::Plan::kReplace;
  DWORD error = target.plan == CopyTarget::Plan::kReplaceEmpty
                    ? target.part->PutInPlaceOfEmpty(target.name)
                    : target.part->PutInPlace(target.name, replace);
  if (error == ERROR_ALREADY_EXISTS && !replace) {
    // Taken while the copy ran: a backup keeps it, and the main
    // destination's owner is asked, as before a copy.
    if (!target.main()) {
      target.Fail(ERROR_FILE_EXISTS);
      return true;
    }
    if (ask == nullptr) return false;
    if (!Answered(target, (*ask)())) return true;
    // The owner agreed, so this second try may replace what took the name.
    error = target.part->PutInPlace(target.name, true);
  }
  if (error != ERROR_SUCCESS) {
    target.Fail(error);
    return true;
  }
  target.placed = true;
  target.outcome = QEL_OUTCOME_COPIED;
  target.error = ERROR_SUCCESS;
  target.cause = 0;
  return true;
}

// Each target needs a fresh part from Restart, and `hash_` must come from a whole first reading.
// The card file is opened anew and hashed again, so that the two readings can be compared before
// anything is put in place.
void FileCopy::WriteAgain(const std::vector<CopyTarget*>& again, std::vector<char>& buffer) {
  UniqueFd card;
  struct stat status;
  DWORD error = OpenSourceFile(source_, card, status);
  ContentHash reread{};
  if (error == ERROR_SUCCESS) {
    error = WriteHashed(card.get(), again, reread, buffer, [](std::uint64_t) { return true; });
  }
  // Parts are finished before the hashes are compared; one that fails here is no longer Writing()
  // and is not placed.
  if (error == ERROR_SUCCESS) Finish(again);
  // The name this request freed was taken meanwhile: whoever took it did
  // not agree to lose it.
  const ReplaceQuestion keepTheirs = [] { return Answer::kRefuse; };
  for (CopyTarget* target : again) {
    if (error != ERROR_SUCCESS) {
      target->Fail(error);
    } else if (reread != hash_) {
      // The card reads otherwise than before: neither copy can be trusted.
      target->Fail(QEL_ERROR_COPY_DIFFERS);
    } else if (target->Writing()) {
      // The result can be ignored, for with a question given it is not false.
      PlaceTarget(*target, &keepTheirs);
    }
  }
}

}  // namespace qel::posix
