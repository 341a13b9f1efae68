// The copy of card files with verification and backups (copy_options.h):
// each file is read once, in large blocks, and hashed, and each of its
// destinations (the main one and each backup) is written by a writer of
// its own, at its drive's pace (drive_writers.h); each copy is put in
// place and, with verification, read back from the drive once it is
// durable and compared (read_back.h). A copy that differs, or cannot be
// read back, is removed and written and checked once more; when that one
// differs too it is removed and the file fails there with
// QEL_ERROR_COPY_DIFFERS. A destination that fails, or is slow, does not
// stop the others.
//
// Each drive reads its copies back in batches: the files of a batch are
// written, one syncfs() per file system puts them on the drive together,
// and then each is made durable on its own (fdatasync, which is all that
// reaches a FUSE driver and costs nothing more once syncfs() wrote it),
// dropped from the cache and read, while the drive's next batch is
// written (drive_writers.h). One sync per file instead would wait
// for the drive once for every file. So the endings of a pair are known,
// and handed on, only when each of its drives has read back its batch.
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
#include "platform/posix/copy/drive_writers.h"
#include "platform/posix/copy/file_copy.h"
#include "platform/posix/win32_types.h"
#include "qelman.h"

namespace qel::posix {

// How one pair ended at one destination.
struct DestinationEnding {
  std::string target;  // its Linux path
  std::uint32_t outcome = QEL_OUTCOME_FAILED;
  DWORD error = ERROR_SUCCESS;
  int cause = 0;  // the errno behind `error`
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

// Asks the host whether the main destination of the request's pair
// `pair`, which exists, goes: for a name taken while its copy was written.
using PairQuestion = std::function<Answer(std::size_t pair)>;

class VerifiedCopy {
 public:
  // `waiting` is heard while the card's reading waits for a drive, and
  // cancels the pair in hand where it answers false; the card's bytes in
  // flight are held to `budgetBlocks` blocks.
  VerifiedCopy(const CopyOptions& options, DestinationFolders& folders, PairQuestion askFor,
               PairDone pairDone, DriveWriters::Waiting waiting,
               std::size_t budgetBlocks = DriveWriters::kBudgetBlocks);
  ~VerifiedCopy();
  VerifiedCopy(const VerifiedCopy&) = delete;
  VerifiedCopy& operator=(const VerifiedCopy&) = delete;

  // Copies `source`, the request's pair `pair`, to `mainTarget` and the
  // matching backup paths; `askReplace` asks whether an existing main
  // destination goes. `chunkDone` hears the card bytes read so far and
  // may cancel: then false, and the pair has been handed on, after every
  // pair before it. False too, with nothing done, once the host cancelled
  // when asked about an earlier pair's name.
  bool Copy(std::size_t pair, const std::string& source, const std::string& mainTarget,
            const ReplaceQuestion& askReplace, const ChunkDone& chunkDone);

  // Reads back what waits and hands on every pair not handed on yet.
  void Flush();

  // How far each destination is.
  std::vector<QelDriveProgress> DriveProgress() const { return writers_.Progress(); }

 private:
  struct Pending;

  // Examines `pending`'s destinations and hands them to their writers;
  // whether its card file is to be read. `going` false: the host cancelled
  // while the handing waited for a drive.
  bool HandOn(Pending& pending, const ReplaceQuestion& askReplace, bool& going);
  // Hands on each pair at the front whose every destination is done.
  void ConcludeDone();
  void Conclude(Pending& pending);
  // The copy at `target` that stopped for the host's answer: asked,
  // placed and read back here.
  void PlaceAsked(Pending& pending, CopyTarget& target);

  const CopyOptions& options_;
  DestinationFolders& folders_;
  const PairQuestion askFor_;
  const PairDone pairDone_;
  std::vector<char> buffer_;
  std::deque<std::unique_ptr<Pending>> waiting_;  // in the order of the pairs
  bool askedCancel_ = false;
  // After waiting_, so that the writers stop before the pairs they write go.
  DriveWriters writers_;
};

}  // namespace qel::posix
