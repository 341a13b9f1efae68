// Linux: what one transfer did, file by file, as the library's plan,
// outcome and notice handlers tell it. Paths are Linux paths (UTF-8).
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "path_arena.h"
#include "path_order.h"
#include "qelman.h"

namespace qelcopy {

// Why a card file was not copied.
enum class NotCopied {
  kNotNewer,           // left out: its destination is not older (the chosen mode)
  kAlreadyImported,    // left out: the same file is at `destination` (keep-both)
  kSkippedByAnswer,    // its destination existed; the user answered skip
  kSkippedUnanswered,  // its destination existed; nobody was there to answer
  kFailed,             // `error` and `reason` say why
  kNotReached,         // the copy was cancelled before it
};

// Kept for each card file not copied, 100,000 of them in a rescan, so in
// 48 bytes.
struct FileNotCopied {
  HeldPath source() const { return paths.first(); }
  HeldPath destination() const { return paths.second(); }

  HeldPair paths;       // source, destination
  HeldPath reason;      // in words, for kFailed
  NotCopied why;
  std::uint32_t error;  // Win32 code, for kFailed
  int systemError;      // the Linux errno, for kFailed; 0 for none
};

// Kept for each of a plan's 100,000 pairs, so in 24 bytes.
struct PlannedCopy {
  HeldPath source() const { return paths.first(); }
  HeldPath destination() const { return paths.second(); }

  HeldPair paths;  // source, destination
  std::uint64_t bytes;
};

struct RenamedCopy {
  std::string source;
  std::string destination;  // the name it got, as another file holds its own
  bool arrived;             // copied there
};

// A part of the card that could not be read: a folder, or an entry that
// its folder lists but that cannot be examined.
struct UnreadablePart {
  std::string path;
  std::uint32_t error;
  std::string reason;
};

// One card file at one destination, heard with verification or backups.
struct DestinationCopy {
  std::string source;
  std::string destination;
  std::uint32_t index;  // 0 the main destination, k the k-th backup
  std::string state;    // "copied", "already there", "already imported", "not newer", "failed", ...
  bool verified;        // read back from the drive and equal to the card file
  bool hashed;          // `hash` is the card file's
  std::array<std::uint8_t, 16> hash;
  std::time_t heard;    // when the library told of it: with `verified`, when the copy was checked
};

// What arrived in one backup root.
struct BackupCounts {
  std::uint64_t copied = 0;
  std::uint64_t alreadyThere = 0;
  std::uint64_t failed = 0;
  std::uint64_t notReached = 0;
};

struct FileCounts {
  std::uint64_t planned = 0;
  std::uint64_t plannedBytes = 0;
  std::uint64_t copied = 0;
  std::uint64_t copiedBytes = 0;
  std::uint64_t notNewer = 0;
  std::uint64_t alreadyImported = 0;
  std::uint64_t skippedByAnswer = 0;
  std::uint64_t skippedUnanswered = 0;
  std::uint64_t failed = 0;
  std::uint64_t notReached = 0;
};

// The card path of an item of the record.
template <typename Item>
std::string_view SourceOf(const Item& item) { return item.source; }
inline std::string_view SourceOf(const PlannedCopy& pair) { return pair.source(); }
inline std::string_view SourceOf(const FileNotCopied& file) { return file.source(); }

// The items in the sorted order of their card paths, which is how a user
// reads a card, whatever order its listing gave.
template <typename Item>
std::vector<const Item*> BySource(const std::vector<Item>& items) {
  std::vector<std::string_view> sources;
  sources.reserve(items.size());
  for (const Item& item : items) sources.push_back(SourceOf(item));
  std::vector<const Item*> sorted;
  sorted.reserve(items.size());
  for (const std::uint32_t index : SortedOrder(sources)) sorted.push_back(&items[index]);
  return sorted;
}

class TransferRecord {
 public:
  // Without `listEveryFile`, the plan and the files left out (not newer,
  // or already imported) are only counted: a summary names none of them,
  // and a card of 100,000 files already imported then costs no path texts.
  explicit TransferRecord(bool listEveryFile) : listEveryFile_(listEveryFile) {}

  // Keeps a DestinationCopy of each file at each of `backups` backup roots
  // and the main destination, as heard with verification or backups.
  void TrackDestinations(std::size_t backups);

  void AddPlan(const QelCopyPair* pairs, std::size_t count);
  void AddOutcome(const QelFileOutcome& outcome);
  void AddNotice(const QelNotice& notice);

  const FileCounts& counts() const { return counts_; }
  const std::vector<PlannedCopy>& planned() const { return planned_; }
  const std::vector<FileNotCopied>& notCopied() const { return notCopied_; }
  // Every card file the collection gave a new name, whether or not its
  // copy came about.
  const std::vector<RenamedCopy>& renamed() const { return renamed_; }
  const std::vector<UnreadablePart>& unreadableFolders() const { return unreadableFolders_; }
  const std::vector<UnreadablePart>& unreadableEntries() const { return unreadableEntries_; }
  bool tracksDestinations() const { return tracking_; }
  const std::vector<DestinationCopy>& destinationCopies() const { return destinationCopies_; }
  const std::vector<BackupCounts>& backupCounts() const { return backupCounts_; }

 private:
  void AddBackupOutcome(const QelFileOutcome& outcome);
  void TrackCopy(const QelFileOutcome& outcome, const char* state);
  // A card file the collection left out as already at its destination.
  void TrackLeftOut(const QelNotice& notice, const char* state);
  // A card file found imported already as `destination`.
  void AddAlreadyImported(const QelChar* source, const QelChar* destination);

  bool tracking_ = false;
  std::vector<DestinationCopy> destinationCopies_;
  std::vector<BackupCounts> backupCounts_;

  const bool listEveryFile_;
  FileCounts counts_;
  // The paths of planned_ and notCopied_, and the reasons of the latter.
  PathArena paths_;
  std::vector<PlannedCopy> planned_;
  std::vector<FileNotCopied> notCopied_;
  std::vector<RenamedCopy> renamed_;
  // Where each renamed file is in renamed_, by its new destination.
  std::unordered_map<std::string, std::size_t> renamedAt_;
  std::vector<UnreadablePart> unreadableFolders_;
  std::vector<UnreadablePart> unreadableEntries_;
};

}  // namespace qelcopy
