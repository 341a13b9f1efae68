// One card file copied to its destinations: the step that every copy
// takes, on whichever thread runs it, plain or verified.
//
// A copy goes through four steps: Open the card file; Examine each
// destination (open its folder, look at what its name holds and decide
// what happens to it); Write the copies, each into a part file
// (part_file.h) that takes its name only once complete; Place them. A
// plain copy has one destination and its data is copied by the kernel
// where it can (copy_file.h); a hashed one (verified_copy.h) reads the
// card file once for every destination it has, the main one and each
// backup, and hashes what it read (Stream), while each destination is
// written, finished and placed on a thread of its own.
//
// Only the main destination is ever replaced, and only where the host
// agrees; its question is asked on the request's thread alone. An empty
// file where the card file is not (destination_entry.h) is the exception:
// it is replaced at every destination, unasked. A step run
// without a question to ask (on a worker, copies_ahead.h) stops where an
// answer is needed, and the request's thread resumes it from there. A
// backup never replaces: an existing file there that holds the card file
// already is kept as it is, and any other fails the backup. A main
// destination that the collection handed over for the backups' sake
// (imported_for_backups.h) is kept so too where it holds the card file,
// with no question. A backup root that is not there is never made, as its
// files would land on whatever lies below its place.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/posix/copy/content_hash.h"
#include "platform/posix/copy/copy_file.h"
#include "platform/posix/copy/destination_entry.h"
#include "platform/posix/copy/part_file.h"
#include "platform/posix/unique_fd.h"
#include "platform/posix/win32_types.h"
#include "qelman.h"

namespace qel::posix {

class DestinationFolders;

// The answer to "replace this existing file?"
enum class Answer {
  kReplace,
  kSkipByAnswer,
  kSkipUnanswered,  // nobody can be asked
  kCancel,
  // The file stays and the copy fails there with ERROR_FILE_EXISTS: for a
  // name that someone took while this request had freed it.
  kRefuse,
};

// Asks the host whether the main destination, which exists, goes.
using ReplaceQuestion = std::function<Answer()>;

// One destination of a card file, and how the copy ended there.
struct CopyTarget {
  // Given before the copy starts.
  std::string folderPath;  // Linux paths
  std::string name;
  const std::string* backupRoot = nullptr;  // null for the main destination
  // The collection found the main destination holding the card file
  // already and handed it over for the backups (imported_for_backups.h).
  bool imported = false;
  // The folder's descriptor where it is open already (a copy ahead); else
  // -1, and Examine opens it.
  int folder = -1;
  // The copy is flushed by itself before it is placed: its drive hears
  // no syncfs() (DestinationFolders::FilesNeedSync). Set by Examine where
  // it opens the folder.
  bool flush = false;

  // What is to be done here.
  enum class Plan {
    kExamine,  // not looked at yet
    kAsk,      // the main destination is taken: the host decides
    kWrite,    // a new file
    kReplace,  // over the existing file, as the host agreed
    // Over the empty file there (Destination::kEmpty), unless a running
    // copy holds it: then as over a name taken while the copy ran.
    kReplaceEmpty,
    kKeep,     // the existing file stays; `outcome` says how it ended
    kSettled,  // `outcome` is final
  };
  Plan plan = Plan::kExamine;
  std::uint32_t outcome = QEL_OUTCOME_FAILED;
  DWORD error = ERROR_SUCCESS;
  int cause = 0;  // the errno behind `error`
  std::unique_ptr<PartFile> part;
  bool placed = false;
  // A descriptor of its own for `folder`, where the copy outlives the
  // folder cache's (keepFolder): it may close its own meanwhile. After
  // `part`, which writes in it.
  UniqueFd ownFolder;
  bool keepFolder = false;

  bool main() const { return backupRoot == nullptr; }
  // Whether an existing file that holds the card file already is kept
  // as it is, rather than asked about.
  bool KeepsSameFile() const { return !main() || imported; }
  bool Writing() const {
    return plan == Plan::kWrite || plan == Plan::kReplace || plan == Plan::kReplaceEmpty;
  }
  // Ends it failed with `failure` and the errno behind it.
  void Fail(DWORD failure);
  // Opens the folder, through `folders` where it is not open.
  DWORD OpenFolder(DestinationFolders& folders);
  // Lets go of the part file and of a folder descriptor of its own.
  void Release();
  // A new copy from the start of the card file, in the open folder, to be
  // placed as `how` says (kWrite, kReplace or kReplaceEmpty).
  DWORD Restart(Plan how, mode_t cardMode);
  // Writes `size` bytes of the card file at `offset` into the copy, which
  // fails where they cannot be written; a `large` file's pages are sent
  // to the drive as they come, so that its dirty pages stay few.
  void WriteBlock(const char* data, std::size_t size, std::uint64_t offset, bool large);
};

// A hashed read of the card file handed on block by block: `room` gives
// where the next block of up to `wanted` bytes goes (and may wait for
// room; null cancels the copy), `read` hears each block once it holds the
// card's bytes.
struct CardReading {
  std::function<char*(std::size_t wanted)> room;
  std::function<void(const char* data, std::size_t size, std::uint64_t offset)> read;
};

// How a copy reads its card file and makes its copies last.
struct CopyWay {
  // Read and hashed even where no destination takes a copy, so that the
  // files kept can be compared with it.
  bool hashKept = false;
  // Each copy is read back from the drive later, which makes it durable
  // then: none is flushed by itself before it is placed.
  bool readBack = false;
};

class FileCopy {
 public:
  // Where the copy stands: the step to take next.
  enum class Stage { kOpen, kExamine, kWrite, kPlace, kEnded };

  // Starts over, for the card file `source()` into `targets` destinations
  // (the main one first, each to be given its paths), keeping the room of
  // the last copy. A plain copy's card file must hold `leastBytes` at
  // least (the leastSize of copy_file.h).
  void Start(std::size_t targets, std::uint64_t leastBytes, const CopyWay& way);
  std::string& source() { return source_; }
  CopyTarget& target(std::size_t index) { return targets_[index]; }
  std::vector<CopyTarget>& targets() { return targets_; }
  Stage stage() const { return stage_; }
  const struct stat& card() const { return card_; }
  // Whether a hashed copy read the card file whole, and its hash.
  bool hashedWhole() const { return hashedWhole_; }
  const ContentHash& hash() const { return hash_; }
  // Whether the host cancelled: by its answer, or while the data was copied.
  bool cancelled() const { return cancelled_; }

  // Every step left, up to the end or to a question where `ask` is null.
  // `folders` opens the folders not open yet (null where each is open);
  // it and `ask` serve only on the request's thread.
  void Run(DestinationFolders* folders, const ReplaceQuestion* ask, std::vector<char>& buffer,
           const ChunkDone& chunkDone);

  // Opens the card file; a failure there fails every destination.
  void Open();
  // Examines each destination not examined yet, in order; stops where the
  // main destination is taken and `ask` is null. A cancel by the host
  // ends the destinations after it.
  void Examine(DestinationFolders* folders, const ReplaceQuestion* ask);
  // Writes the card file to each destination that takes a copy, by the
  // kernel where it can (copy_file.h), finished with the card file's mode
  // and times, and flushed where asked. `chunkDone` hears the bytes read
  // so far and may cancel.
  void Write(std::vector<char>& buffer, const ChunkDone& chunkDone);
  // Puts each copy written in place; stops where the main destination's
  // name was taken while it was written and `ask` is null.
  void Place(const ReplaceQuestion* ask);

  // The Write step of a hashed copy whose destinations are written
  // elsewhere, each at its own pace (drive_writers.h): the card file is
  // read once, hashed, and each block handed to `reading`, where
  // `readsCard` (ReadsCard(), asked before the destinations were handed
  // on); no destination is touched. The answer is the card's error
  // (ERROR_CANCELLED where `chunkDone` cancelled), which the writers apply
  // to their copies.
  DWORD Stream(bool readsCard, const CardReading& reading, const ChunkDone& chunkDone);
  // The Write step where the host cancelled before the card file was
  // read: as Stream where the reading was cancelled.
  DWORD StreamCancelled();
  // Whether a hashed copy reads its card file: where a destination takes
  // a copy or a kept one is to be compared.
  bool ReadsCard() const;
  // Gives each of `writers`, written, the card file's mode and times, and
  // flushes it where asked; on whichever thread wrote it.
  void Finish(const std::vector<CopyTarget*>& writers);
  // Puts `target`, written, in place; false where it stopped for a
  // question and `ask` is null.
  bool PlaceTarget(CopyTarget& target, const ReplaceQuestion* ask);

  // Ends every destination failed with `error`.
  void Fail(DWORD error);
  // Takes the name away again from each copy placed: for copies put in
  // place ahead of a cancel.
  void Withdraw();

  // Writes the card file, read anew, into `again`, destinations restarted
  // after their copy was removed, and places them where it reads as it
  // read before; a name taken since stays its taker's.
  void WriteAgain(const std::vector<CopyTarget*>& again, std::vector<char>& buffer);

 private:
  void ExamineTarget(CopyTarget& target, DestinationFolders* folders);
  // Applies the host's answer about the taken `target`: true to replace.
  bool Answered(CopyTarget& target, Answer answer);
  // Reads `card` once into each of `writers`, failing those that cannot
  // take it; the answer is the card's own error, which ends them all.
  DWORD WriteHashed(int card, const std::vector<CopyTarget*>& writers, ContentHash& hash,
                    std::vector<char>& buffer, const ChunkDone& chunkDone);
  // Reads `card` whole through `reading`, hashing it into `hash`.
  DWORD ReadHashed(int card, const CardReading& reading, ContentHash& hash,
                   const ChunkDone& chunkDone);
  // Ends the Write step with the card's `error`.
  DWORD EndStream(DWORD error);

  std::string source_;
  std::uint64_t leastBytes_ = 0;
  CopyWay way_;
  bool cancelled_ = false;
  Stage stage_ = Stage::kEnded;
  std::vector<CopyTarget> targets_;
  std::size_t examined_ = 0;  // targets examined, from the first
  UniqueFd cardFile_;
  struct stat card_ {};
  bool hashedWhole_ = false;
  ContentHash hash_{};
  std::vector<CopyTarget*> writers_;  // Write's, whose room each copy reuses
};

}  // namespace qel::posix
