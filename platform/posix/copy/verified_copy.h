// The copy of one card file with verification and backups (copy_options.h):
// the file is read once, in large blocks, and each block written to every
// destination that takes it (the main one and each backup) and hashed;
// each copy is put in place, made durable and, with verification, read
// back from the drive and compared (content_hash.h). A copy that differs,
// or cannot be read back, is removed and written and checked once more;
// when that one differs too it is removed and the file fails there with
// QEL_ERROR_COPY_DIFFERS. A destination that fails does not stop the
// others.
//
// The main destination keeps the rules of a plain copy: an existing file
// is replaced only when the request's replace question says so. A backup
// never replaces: it keeps the same file (backup_destinations.h) and
// fails on a different one. With compareExisting, every file kept as
// already there is read from the drive and compared with the card file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/posix/copy/content_hash.h"
#include "platform/posix/copy/copy_file.h"
#include "platform/posix/copy/copy_options.h"
#include "platform/posix/copy/destination_folders.h"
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
  std::vector<DestinationEnding> endings;  // the main destination first
  ContentHash hash{};                      // of the card file, when `hashed`
  bool hashed = false;                     // the card file was read whole
  bool cancelled = false;                  // the host cancelled while it was in hand
};

// The main destination exists (or appeared while its copy was written):
// true replaces it; false leaves it, with the outcome and error of
// `ending` set to say how (skipped, or failed with ERROR_CANCELLED for a
// cancel).
using ReplaceQuestion = std::function<bool(DestinationEnding& ending)>;

class VerifiedCopy {
 public:
  VerifiedCopy(const CopyOptions& options, DestinationFolders& folders)
      : options_(options), folders_(folders) {}

  // Copies `source` to `mainTarget` and the matching backup paths.
  // `chunkDone` hears the card bytes read so far and may cancel.
  VerifiedPair Copy(const std::string& source, const std::string& mainTarget,
                    const ReplaceQuestion& askReplace, const ChunkDone& chunkDone);

 private:
  struct Target;

  void Prepare(Target& target, const struct stat& card, const ReplaceQuestion& askReplace);
  // Reads the card file once and writes it to each of `writers`, failing
  // those that cannot take it; the card's own error ends them all.
  DWORD Write(int source, const struct stat& card, const std::vector<Target*>& writers,
              ContentHash& hash, const ChunkDone& chunkDone);
  void Place(Target& target, const ReplaceQuestion& askReplace);
  // Whether the copy at `target` holds `hash` as the drive reads it; a
  // copy that does not is removed when `removeIfNot`.
  bool MatchesOnDrive(Target& target, const ContentHash& hash, bool removeIfNot);

  const CopyOptions& options_;
  DestinationFolders& folders_;
  std::vector<char> buffer_;
};

}  // namespace qel::posix
