/*
 * Sorts a folder's files into kinds by extension and groups those that share a stem, so that a
 * photo, its other versions and its sidecars can be numbered alike. Add is called for each file
 * and groups photos and videos at once through a hash table keyed by stem; Group then attaches the
 * sidecars. After that the members of a group can be followed from its lead, and NameAt gives a
 * file's name for a chosen number. Files are known by the number Add returned, and Clear or
 * Release must come before the next folder.
 */
#include "enumeration/sidecar_groups.h"

#include <algorithm>
#include <string>

#include "platform/case_fold.h"

namespace qel {

namespace {

constexpr std::size_t kLongestExtension = 4;

// An upper-case ASCII extension of at most four letters as one number.
constexpr std::uint32_t Packed(const char* extension) {
  // The first letter ends up in the highest byte used: "JPG" becomes 0x4A5047. A fifth letter
  // would push the first one out of the 32 bits.
  std::uint32_t packed = 0;
  for (; *extension != 0; ++extension) packed = packed << 8 | static_cast<unsigned char>(*extension);
  return packed;
}

struct KindOfExtension {
  std::uint32_t extension;  // Packed
  CardFileKind kind;
};

// Entries must be upper case and at most four letters long, since PackedExtensionOf folds and
// limits a name's extension in the same way. KindTable needs free slots left over, because its
// searches end at one.
constexpr KindOfExtension kKinds[] = {
    {Packed("CR2"), CardFileKind::kRaw},
    {Packed("CR3"), CardFileKind::kRaw},
    {Packed("CRW"), CardFileKind::kRaw},
    {Packed("NEF"), CardFileKind::kRaw},
    {Packed("NRW"), CardFileKind::kRaw},
    {Packed("ARW"), CardFileKind::kRaw},
    {Packed("SRF"), CardFileKind::kRaw},
    {Packed("SR2"), CardFileKind::kRaw},
    {Packed("DNG"), CardFileKind::kRaw},
    {Packed("RAF"), CardFileKind::kRaw},
    {Packed("ORF"), CardFileKind::kRaw},
    {Packed("RW2"), CardFileKind::kRaw},
    {Packed("PEF"), CardFileKind::kRaw},
    {Packed("SRW"), CardFileKind::kRaw},
    {Packed("X3F"), CardFileKind::kRaw},
    {Packed("3FR"), CardFileKind::kRaw},
    {Packed("IIQ"), CardFileKind::kRaw},
    {Packed("ERF"), CardFileKind::kRaw},
    {Packed("MOS"), CardFileKind::kRaw},
    {Packed("HEIC"), CardFileKind::kHeif},
    {Packed("HEIF"), CardFileKind::kHeif},
    {Packed("HIF"), CardFileKind::kHeif},
    {Packed("AVIF"), CardFileKind::kHeif},
    {Packed("JPG"), CardFileKind::kJpeg},
    {Packed("JPEG"), CardFileKind::kJpeg},
    {Packed("JPE"), CardFileKind::kJpeg},
    {Packed("PNG"), CardFileKind::kOtherPhoto},
    {Packed("TIF"), CardFileKind::kOtherPhoto},
    {Packed("TIFF"), CardFileKind::kOtherPhoto},
    {Packed("BMP"), CardFileKind::kOtherPhoto},
    {Packed("GIF"), CardFileKind::kOtherPhoto},
    {Packed("WEBP"), CardFileKind::kOtherPhoto},
    {Packed("MP4"), CardFileKind::kVideo},
    {Packed("MOV"), CardFileKind::kVideo},
    {Packed("M4V"), CardFileKind::kVideo},
    {Packed("MTS"), CardFileKind::kVideo},
    {Packed("M2TS"), CardFileKind::kVideo},
    {Packed("AVI"), CardFileKind::kVideo},
    {Packed("MXF"), CardFileKind::kVideo},
    {Packed("3GP"), CardFileKind::kVideo},
    {Packed("INSV"), CardFileKind::kVideo},
    {Packed("XMP"), CardFileKind::kSidecar},
    {Packed("THM"), CardFileKind::kSidecar},
    {Packed("WAV"), CardFileKind::kSidecar},
    {Packed("LRV"), CardFileKind::kSidecar},
    {Packed("AAE"), CardFileKind::kSidecar},
};

// A power of two, kept so by doubling, because slots are picked with a mask of size - 1.
constexpr std::size_t kFirstSlots = 64;

// The kinds by packed extension, in a table whose slot the packed value's
// hash picks: a file's kind costs a multiply and a compare or two.
class KindTable {
 public:
  KindTable() {
    for (const KindOfExtension& entry : kKinds) {
      std::size_t slot = SlotOf(entry.extension);
      while (slots_[slot].extension != 0) slot = (slot + 1) % kSlots;
      slots_[slot] = entry;
    }
  }

  // An extension of 0 marks a free slot, which ends the search: an entry that collided was put in
  // the next free slot after its own.
  CardFileKind Find(std::uint32_t packed) const {
    for (std::size_t slot = SlotOf(packed); slots_[slot].extension != 0; slot = (slot + 1) % kSlots) {
      if (slots_[slot].extension == packed) return slots_[slot].kind;
    }
    return CardFileKind::kOther;
  }

 private:
  static constexpr std::size_t kSlots = 128;
  // The product wraps at 32 bits and the shift leaves its top 7, a slot from 0 to 127. The shift
  // and kSlots must change together.
  static std::size_t SlotOf(std::uint32_t packed) { return (packed * 2654435761u) >> 25; }

  KindOfExtension slots_[kSlots]{};
};

// Filled by its constructor at program start, so KindOf is not to be relied on from another file's
// static initializers, which may run earlier.
const KindTable kKindTable;

// FNV-1a over the units of `text`, a-z upper-cased, its bits mixed at the
// end: a card's names differ in their last digits, and the table takes a
// hash's low bits.
std::uint32_t HashFoldedAscii(WStringView text) {
  std::uint32_t hash = 2166136261u;
  for (WCHAR unit : text) {
    if (unit >= WIDE('a') && unit <= WIDE('z')) unit = static_cast<WCHAR>(unit - 0x20);
    hash = (hash ^ unit) * 16777619u;
  }
  hash ^= hash >> 16;
  hash *= 0x85EBCA6Bu;
  hash ^= hash >> 13;
  return hash;
}

bool IsAscii(WStringView text) {
  for (const WCHAR unit : text) {
    if (unit >= 0x80) return false;
  }
  return true;
}

// Whether `a` and `b` are one name on a card: equal but for the case of
// a-z, or, past ASCII, as the platform folds them.
bool SameFolded(WStringView a, WStringView b, WString& foldedA, WString& foldedB) {
  // Texts of different length are different names here, even if the platform's folding would make
  // them equal.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    WCHAR left = a[i];
    WCHAR right = b[i];
    // One unit past ASCII in either text hands both whole texts to the platform's folding.
    // `foldedA` and `foldedB` are scratch space and are overwritten.
    if (left >= 0x80 || right >= 0x80) {
      platform::CaseFoldInto(a, foldedA);
      platform::CaseFoldInto(b, foldedB);
      return foldedA == foldedB;
    }
    if (left >= WIDE('a') && left <= WIDE('z')) left = static_cast<WCHAR>(left - 0x20);
    if (right >= WIDE('a') && right <= WIDE('z')) right = static_cast<WCHAR>(right - 0x20);
    if (left != right) return false;
  }
  return true;
}

// The extension of `name` packed as above, or 0 where it has none that
// could be in the table.
std::uint32_t PackedExtensionOf(WStringView name) {
  const std::size_t dot = name.rfind(WIDE('.'));
  // ".xmp" counts as having no extension, and one of five letters or more cannot be in the table.
  // A name ending in a dot also gives 0, as no letter is packed.
  if (dot == WStringView::npos || dot == 0 || name.size() - dot - 1 > kLongestExtension) return 0;
  std::uint32_t packed = 0;
  for (WCHAR unit : name.substr(dot + 1)) {
    if (unit >= WIDE('a') && unit <= WIDE('z')) unit = static_cast<WCHAR>(unit - 0x20);
    if (unit >= 0x80) return 0;
    packed = packed << 8 | unit;
  }
  return packed;
}

// Rests on the order of the enumerators: a kind placed before kSidecar is grouped as a photo by
// Add.
bool IsPhotoOrVideo(CardFileKind kind) { return kind < CardFileKind::kSidecar; }

// The text of `name` before its last dot; a name without one, or whose
// only dot leads it, is all stem.
WStringView StemOf(WStringView name) {
  // Removes one extension at a time: "IMG_0001.CR3.xmp" gives "IMG_0001.CR3". The result is a view
  // into `name` and lives no longer than its text.
  const std::size_t dot = name.rfind(WIDE('.'));
  return dot == WStringView::npos || dot == 0 ? name : name.substr(0, dot);
}

// Numbers 0 and 1 leave the name as it is; 2 appends " (2)".
void AppendNumber(WString& name, unsigned number) {
  if (number <= 1) return;
  const std::string suffix = " (" + std::to_string(number) + ")";
  name.append(suffix.begin(), suffix.end());
}

}  // namespace

CardFileKind KindOf(WStringView name) {
  const std::uint32_t packed = PackedExtensionOf(name);
  return packed == 0 ? CardFileKind::kOther : kKindTable.Find(packed);
}

void AppendSidecarExtensions(std::vector<WString>& extensions) {
  for (const KindOfExtension& entry : kKinds) {
    if (entry.kind != CardFileKind::kSidecar) continue;
    WString extension;
    // Letters come off the low end, last one first, so each goes in at the front: 0x584D50 gives
    // "P", "MP", "XMP".
    for (std::uint32_t letters = entry.extension; letters != 0; letters >>= 8) {
      extension.insert(extension.begin(), static_cast<WCHAR>(letters & 0xFF));
    }
    extensions.push_back(extension);
  }
}

void SidecarGroups::Clear() {
  files_.clear();
  groups_.clear();
  names_.clear();
  // Sized as the last folder needed, the table is not grown again for
  // the next.
  std::fill(slots_.begin(), slots_.end(), 0);
  sidecars_.clear();
}

// Also drops the slot table, so the next photo starts again with 64 slots.
void SidecarGroups::Release() { *this = SidecarGroups(); }

// Numbers count up from 0 in the order of the calls; HeldListing keeps its own files in step with
// them.
std::uint32_t SidecarGroups::Add(WStringView name, bool takenAlone) {
  const auto number = static_cast<std::uint32_t>(files_.size());
  // The name is held as its offset in names_, which stays right when that text moves as it grows.
  // Its length is kept in 16 bits, so a name may have at most 65,535 units.
  files_.push_back(File{static_cast<std::uint32_t>(names_.size()),
                        static_cast<std::uint16_t>(name.size()), KindOf(name), takenAlone,
                        StemHash(StemOf(name))});
  // Must come before JoinPhoto, which reads the name back by the file's number.
  names_ += name;
  // Photos are grouped as they come, sidecars once all photos are known.
  if (IsPhotoOrVideo(files_.back().kind)) JoinPhoto(number);
  if (files_.back().kind == CardFileKind::kSidecar) sidecars_.push_back(number);
  return number;
}

std::uint32_t SidecarGroups::StemHash(WStringView stem) {
  if (IsAscii(stem)) return HashFoldedAscii(stem);
  // Folded by the platform, a name that is ASCII hashes as above.
  platform::CaseFoldInto(stem, foldedA_);
  return HashFoldedAscii(foldedA_);
}

// To be called once per folder, after the last Add. A second call would append sidecars that are
// already in a chain and could close that chain into a loop.
void SidecarGroups::Group() {
  for (const std::uint32_t sidecar : sidecars_) JoinSidecar(sidecar);
}

void SidecarGroups::JoinPhoto(std::uint32_t photo) {
  // Keeps the table at most half full, so SlotOf finds a free slot to stop at: 64 slots hold 32
  // groups, and a photo arriving after that doubles them first.
  if ((groups_.size() + 1) * 2 > slots_.size()) GrowTable();
  const std::size_t slot = SlotOf(StemOf(NameOf(photo)), files_[photo].stemHash);
  if (slots_[slot] == 0) {
    files_[photo].group = static_cast<std::uint32_t>(groups_.size());
    groups_.push_back(Members{photo});
    // Slots hold the group number plus 1, because 0 means free.
    slots_[slot] = files_[photo].group + 1;
    return;
  }
  const std::uint32_t group = slots_[slot] - 1;
  // The lead is the first of the group's best kind; the one it displaces
  // follows it.
  files_[photo].group = group;
  std::uint32_t& lead = groups_[group].lead;
  // Strictly less, so of two files of the same kind the earlier one keeps the lead. After the swap
  // `photo` is the displaced lead, which was in no chain until now. Both have the same stem hash,
  // so the group's slot stays valid.
  if (files_[photo].kind < files_[lead].kind) std::swap(lead, photo);
  Append(group, photo);
}

void SidecarGroups::JoinSidecar(std::uint32_t sidecar) {
  const WStringView stem = StemOf(NameOf(sidecar));
  // IMG_0001.CR3.xmp keeps a photo's whole name; IMG_0001.xmp its stem.
  const WStringView photoStem = StemOf(stem);
  // For "IMG_0001.CR3.xmp" the group of "IMG_0001" is searched for a file named "IMG_0001.CR3".
  // For "IMG_0001.xmp" nothing more can be removed from the stem, and this step is skipped.
  const std::uint32_t byWholeName =
      photoStem.size() != stem.size() ? GroupWithStem(photoStem, StemHash(photoStem)) : kNone;
  if (byWholeName != kNone) {
    const Members& members = groups_[byWholeName];
    // The lead is not part of the chain, so the loop visits it first and then goes on from
    // `first`. Sidecars joined earlier are in the chain too, hence the test of the kind.
    for (std::uint32_t photo = members.lead; photo != kNone;
         photo = photo == members.lead ? members.first : files_[photo].next) {
      if (IsPhotoOrVideo(files_[photo].kind) && SameFolded(NameOf(photo), stem, foldedA_, foldedB_)) {
        // Remembered so that NameAt builds on this photo's whole name instead of the lead's stem.
        files_[sidecar].photo = photo;
        Append(byWholeName, sidecar);
        return;
      }
    }
  }
  // Here the full stem has to match: with just IMG_0001.JPG in the folder, "IMG_0001.CR3.xmp"
  // joins no group and is named by itself.
  const std::uint32_t group = GroupWithStem(stem, files_[sidecar].stemHash);
  if (group != kNone) Append(group, sidecar);
}

// Adds at the tail, so the chain keeps the order of joining. A file may be appended once only,
// since its single `next` link serves one chain.
void SidecarGroups::Append(std::uint32_t group, std::uint32_t file) {
  Members& members = groups_[group];
  files_[file].group = group;
  if (members.last == kNone) {
    members.first = file;
  } else {
    files_[members.last].next = file;
  }
  members.last = file;
}

// Returns the slot of the group with this stem, or the free slot where such a group belongs;
// callers tell them apart by testing for 0. The table must not be empty. The lead's stem stands
// for the whole group, and comparing hashes first avoids most text comparisons.
std::size_t SidecarGroups::SlotOf(WStringView stem, std::uint32_t hash) {
  const std::size_t mask = slots_.size() - 1;
  std::size_t slot = hash & mask;
  for (; slots_[slot] != 0; slot = (slot + 1) & mask) {
    const std::uint32_t lead = groups_[slots_[slot] - 1].lead;
    if (files_[lead].stemHash == hash &&
        SameFolded(StemOf(NameOf(lead)), stem, foldedA_, foldedB_)) {
      break;
    }
  }
  return slot;
}

std::uint32_t SidecarGroups::GroupWithStem(WStringView stem, std::uint32_t hash) {
  // The table is empty until the first photo or video joins, and SlotOf cannot work out a mask
  // from it.
  if (slots_.empty()) return kNone;
  const std::size_t slot = SlotOf(stem, hash);
  return slots_[slot] == 0 ? kNone : slots_[slot] - 1;
}

void SidecarGroups::GrowTable() {
  std::vector<std::uint32_t> slots(slots_.empty() ? kFirstSlots : slots_.size() * 2, 0);
  const std::size_t mask = slots.size() - 1;
  for (std::uint32_t group = 0; group < groups_.size(); ++group) {
    // The new mask changes where a hash falls, so groups are placed afresh. Their stems are known
    // to differ, so finding a free slot is enough and no text is compared.
    std::size_t slot = files_[groups_[group].lead].stemHash & mask;
    while (slots[slot] != 0) slot = (slot + 1) & mask;
    slots[slot] = group + 1;
  }
  slots_.swap(slots);
}

// Gives kNone for a group with nothing but its lead; otherwise NextAfterLead continues from the
// file returned until it gives kNone.
std::uint32_t SidecarGroups::FirstAfterLead(std::uint32_t group) const {
  return groups_[group].first;
}

std::uint32_t SidecarGroups::NextAfterLead(std::uint32_t file) const { return files_[file].next; }

// With number 2, IMG_0001.CR3 becomes "IMG_0001 (2).CR3", its IMG_0001.CR3.xmp becomes "IMG_0001
// (2).CR3.xmp", and IMG_0001.xmp becomes "IMG_0001 (2).xmp".
void SidecarGroups::NameAt(std::uint32_t file, unsigned number, WString& name) const {
  const WStringView own = NameOf(file);
  const File& record = files_[file];
  if (record.kind != CardFileKind::kSidecar || record.group == kNone) {
    const WStringView stem = StemOf(own);
    name.assign(stem);
    AppendNumber(name, number);
    name += own.substr(stem.size());
    return;
  }
  if (record.photo != kNone) {
    // Goes one level deep: `photo` is a photo or video, which the branch above handles.
    NameAt(record.photo, number, name);
  } else {
    // Taken from the lead and not from the sidecar, so img_0001.xmp beside IMG_0001.JPG takes the
    // photo's upper case.
    name.assign(StemOf(NameOf(groups_[record.group].lead)));
    AppendNumber(name, number);
  }
  // The sidecar's own extension, dot included, is added in the case it has on the card.
  name += own.substr(StemOf(own).size());
}

}  // namespace qel
