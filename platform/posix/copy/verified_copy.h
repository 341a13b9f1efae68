// The copy of card files with verification and backups (copy_options.h):
// each file is read once, in large blocks, and each block written to
// every destination that takes it (the main one and each backup) and
// hashed; each copy is put in place and, with verification, read back
// from the drive once it is durable and compared (content_hash.h). A copy
// that differs, or cannot be read back, is removed and written and checked
// once more; when that one differs too it is removed and the file fails
// there with QEL_ERROR_COPY_DIFFERS. A destination that fails does not
// stop the others.
//
// Copies are read back in batches: the files of a batch are written, one
// syncfs() per file system puts them on the drive together, and then each
// is made durable on its own (fdatasync, which is all that reaches a FUSE
// driver and costs nothing more once syncfs() wrote it), dropped from the
// cache and read. One sync per file instead would wait for the drive once
// for every file. So the endings of a pair are known, and handed on, only
// when its batch has been read back. While a batch is read back, the card
// files of the next one are asked of the card (POSIX_FADV_WILLNEED), so
// that a slow card goes on reading meanwhile and is still read only once.
//
// Each file is copied by the step that plain copies take too (file_copy.h):
// its main destination is replaced only when the host agrees, a backup
// never. With compareExisting, every file kept as already there is read
// from the drive and compared with the card file; a backup's that differs
// fails that backup with ERROR_FILE_EXISTS, as any other file there does.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/posix/copy/content_hash.h"
#include "platform/posix/copy/copy_file.h"
#include "platform/posix/copy/copy_options.h"
#include "platform/posix/copy/destination_folders.h"
#include "platform/posix/copy/file_copy.h"
#include "platform/posix/unique_fd.h"
#include "platform/posix/win32_types.h"
#include "qelman.h"

namespace qel::posix {

// How one pair ended at one destination.
struct DestinationEnding {
  std::string target;  // its Linux path
  std::uint32_t outcome = QEL_OUTCOME_FAILED;
  DWORD error = ERROR_SUCCESS;
  std::uint64_t bytes = 0;  // written
  bool verified = false;
};

struct VerifiedPair {
  std::size_t pair = 0;                    // its index in the request
  std::vector<DestinationEnding> endings;  // the main destination first
  ContentHash hash{};                      // of the card file, when `hashed`
  bool hashed = false;                     // the card file was read whole
};

// Hears each pair once its endings are known, in the order of the pairs.
using PairDone = std::function<void(const VerifiedPair& pair)>;

// The card file of the request's pair `pair` and its planned size; false
// past the last pair.
using CardFileOf = std::function<bool(std::size_t pair, std::string& path, std::uint64_t& bytes)>;

class VerifiedCopy {
 public:
  VerifiedCopy(const CopyOptions& options, DestinationFolders& folders, CardFileOf cardFileOf,
               PairDone pairDone);
  ~VerifiedCopy();
  VerifiedCopy(const VerifiedCopy&) = delete;
  VerifiedCopy& operator=(const VerifiedCopy&) = delete;

  // Copies `source`, the request's pair `pair`, to `mainTarget` and the
  // matching backup paths; `askReplace` asks whether an existing main
  // destination goes. `chunkDone` hears the card bytes read so far and
  // may cancel: then false, and the pair has been handed on, after every
  // pair before it.
  bool Copy(std::size_t pair, const std::string& source, const std::string& mainTarget,
            const ReplaceQuestion& askReplace, const ChunkDone& chunkDone);

  // Reads back what waits and hands on every pair not handed on yet.
  void Flush();

 private:
  struct Pending;

  // Notes each copy of `targets` just put in place for the request's sync,
  // and lets go of its descriptors: a batch holds none.
  void Placed(const std::vector<CopyTarget*>& targets);
  // Reads back each copy of `pending`, writes those that differ once
  // more, and hands the pair on.
  void Verify(Pending& pending);
  void Conclude(Pending& pending);
  // What the file at `target` holds as the drive reads it, against `hash`.
  enum class Stored { kSame, kOther, kUnread };
  Stored CompareOnDrive(CopyTarget& target, const ContentHash& hash);
  // The same in its open folder, the file read through `copy`.
  Stored ReadStored(CopyTarget& target, const ContentHash& hash, UniqueFd& copy);
  // Whether this request's copy at `target` holds `hash` as the drive
  // reads it; one that does not is removed.
  bool MatchesOnDrive(CopyTarget& target, const ContentHash& hash);
  // One syncfs() for each file system the waiting copies lie on.
  void SyncWaiting();
  // Asks the card for the files of the batch that follows `pair`.
  void ReadAheadAfter(std::size_t pair);

  const CopyOptions& options_;
  DestinationFolders& folders_;
  const CardFileOf cardFileOf_;
  const PairDone pairDone_;
  std::vector<char> buffer_;
  std::deque<std::unique_ptr<Pending>> waiting_;  // in the order of the pairs
  std::vector<CopyTarget*> placed_;  // Placed's, whose room each pair reuses
  std::uint64_t waitingBytes_ = 0;
};

}  // namespace qel::posix
