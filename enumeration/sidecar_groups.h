// The files of one card folder that go together: photos and videos that
// share a stem (RAW and JPEG of one shot), and the sidecars that share it
// (IMG_0001.XMP, or IMG_0001.CR3.xmp, which keeps the photo's whole name).
//
// Names are compared as a card's FAT or exFAT compares them, without
// regard to case. A folder of a camera may hold 100,000 files, so each
// costs a few words and its name, kept end to end in one text; no file
// has an allocation of its own.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/wide_text.h"

namespace qel {

// What a file is by its extension. Photos and videos come in the order in
// which a group's lead is chosen: the lead names the group's folder.
enum class CardFileKind : std::uint8_t {
  kRaw,
  kHeif,
  kJpeg,
  kOtherPhoto,
  kVideo,
  kSidecar,
  kOther,
};

CardFileKind KindOf(WStringView name);

// Appends the sidecar extensions, upper-cased, as a type filter lists them.
void AppendSidecarExtensions(std::vector<WString>& extensions);

class SidecarGroups {
 public:
  static constexpr std::uint32_t kNone = UINT32_MAX;

  // Forgets the files, keeping the room they took for the next folder.
  void Clear();
  // Forgets the files and gives the room back.
  void Release();

  // Adds the folder's next file; returns its number (from 0, in the
  // order added). `takenAlone`: whether the file is to be filed should it
  // go with no photo (a sidecar that a type filter left out is not).
  std::uint32_t Add(WStringView name, bool takenAlone);
  // Groups the sidecars added so far with the photos; then the queries
  // below hold.
  void Group();

  std::size_t size() const { return files_.size(); }
  WStringView NameOf(std::uint32_t file) const {
    return WStringView(names_).substr(files_[file].offset, files_[file].length);
  }
  // The group of `file`, or kNone for a file filed on its own.
  std::uint32_t GroupOf(std::uint32_t file) const { return files_[file].group; }
  bool TakenAlone(std::uint32_t file) const { return files_[file].takenAlone; }
  std::uint32_t LeadOf(std::uint32_t group) const { return groups_[group].lead; }
  // The files of `group` after its lead, photos before sidecars, each in
  // the order added: kNone ends them.
  std::uint32_t FirstAfterLead(std::uint32_t group) const;
  std::uint32_t NextAfterLead(std::uint32_t file) const;

  // The destination name of `file` in its group at `number` (1: without
  // a number): a photo keeps its own name, with " (n)" before its
  // extension; a sidecar takes its photo's stem (the lead's, where it
  // names no photo of its own), then " (n)", then its own extension.
  void NameAt(std::uint32_t file, unsigned number, WString& name) const;

 private:
  struct File {
    std::uint32_t offset;  // into names_
    std::uint16_t length;
    CardFileKind kind;
    bool takenAlone;
    std::uint32_t stemHash;  // of its stem, folded
    std::uint32_t group = kNone;
    std::uint32_t next = kNone;   // the next of its group after the lead
    std::uint32_t photo = kNone;  // the photo whose whole name a sidecar keeps
  };
  struct Members {
    std::uint32_t lead;
    std::uint32_t first = kNone;
    std::uint32_t last = kNone;
  };

  // The hash of `stem` folded, which two spellings of one name share.
  std::uint32_t StemHash(WStringView stem);
  // The slot of the group whose photos' stem is `stem`, of StemHash
  // `hash`; else the free slot where it would go.
  std::size_t SlotOf(WStringView stem, std::uint32_t hash);
  // The group whose photos' stem is `stem`, or kNone.
  std::uint32_t GroupWithStem(WStringView stem, std::uint32_t hash);
  void Append(std::uint32_t group, std::uint32_t file);
  void JoinPhoto(std::uint32_t photo);
  void JoinSidecar(std::uint32_t sidecar);
  void GrowTable();

  std::vector<File> files_;
  std::vector<Members> groups_;
  std::vector<std::uint32_t> sidecars_;
  WString names_;  // the names as listed, end to end
  // Open addressing over the groups by their stem: 1 + a group number; 0
  // is free. At most half full.
  std::vector<std::uint32_t> slots_;
  // The room of names folded past ASCII.
  WString foldedA_;
  WString foldedB_;
};

}  // namespace qel
