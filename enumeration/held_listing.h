// A card folder's files, held by the collector from their listing to its
// end, when sidecars go with their photo: a sidecar may be listed before
// its photo, so no file of the folder is placed before all are seen.
//
// Each file keeps what its placement reads of its record (size, time),
// the number of the destination folder its own date names, and what the
// probe of its own destination found while the listing was open: there
// the probes made ahead of the walk answer it (destination_probes.h),
// which a probe made after the listing could not use.
#pragma once

#include <cstdint>
#include <vector>

#include "enumeration/sidecar_groups.h"
#include "platform/kept_texts.h"
#include "platform/wide_text.h"

namespace qel {

class HeldListing {
 public:
  // What a probe of a destination found: FindFirstFileW's error, and of
  // the record it filled what the overwrite modes compare.
  struct Probe {
    DWORD error = ERROR_PATH_NOT_FOUND;
    DWORD attributes = 0;
    std::uint64_t bytes = 0;
    FILETIME lastWrite{};

    static Probe Of(DWORD error, const WIN32_FIND_DATAW& found);
    // Writes the probe's answer as the probe gave it: its error, and the
    // fields of `found` kept here.
    DWORD Into(WIN32_FIND_DATAW& found) const;
  };

  struct File {
    std::uint64_t bytes;
    FILETIME lastWrite;
    std::uint32_t folder;  // FolderText's number
    bool probed;           // whether `probe` holds the probe of its own destination
    Probe probe;
  };

  // Forgets the folder's files, keeping the room they took.
  void Clear();
  // Forgets them and gives the room back.
  void Release();

  // The number of the destination folder text `folder` (with its closing
  // separator) among this listing's.
  std::uint32_t FolderNumber(const WString& folder);
  WStringView FolderText(std::uint32_t folder) const { return folders_[folder].text; }
  // Whether a probe found `folder` missing; then no other file's probe
  // there is made.
  bool FolderMissing(std::uint32_t folder) const { return folders_[folder].missing; }
  void SetFolderMissing(std::uint32_t folder) { folders_[folder].missing = true; }

  // Holds the listing's next file, `takenAlone` as SidecarGroups::Add.
  void Add(WStringView name, bool takenAlone, const File& file);
  File& file(std::uint32_t number) { return files_[number]; }
  SidecarGroups& groups() { return groups_; }
  // Writes into `record` what placement reads of the card's record of
  // file `number`: its size and last-write time.
  void RecordOf(std::uint32_t number, WIN32_FIND_DATAW& record) const;

 private:
  struct Folder {
    WStringView text;  // kept in texts_
    bool missing;
  };

  // FolderNumber past the folder of the file before.
  std::uint32_t NumberOf(const WString& folder);
  void GrowSlots();

  SidecarGroups groups_;
  std::vector<File> files_;
  std::vector<Folder> folders_;
  KeptTexts texts_;
  // Open addressing over folders_ by their text: 1 + a number; 0 is free.
  // At most half full.
  std::vector<std::uint32_t> slots_;
  std::uint32_t lastFolder_ = UINT32_MAX;
};

}  // namespace qel
