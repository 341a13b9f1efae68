#include "dates_and_checks/exif_reader.h"

#include "dates_and_checks/capture_calendar.h"

namespace qel {

namespace {

constexpr std::uint16_t kTagExifIfd = 0x8769;
constexpr std::uint16_t kTagDateTimeOriginal = 0x9003;
constexpr std::uint16_t kTagDateTimeDigitized = 0x9004;

constexpr std::uint16_t kTypeLong = 4;
constexpr std::uint16_t kTypeIfd = 13;
constexpr std::uint64_t kEntrySize = 12;

// The byte order and the offset of the first IFD; the magic number is 42,
// or one of the RAW makers' own ("RO", "RS" of ORF, 0x55 of RW2).
bool ReadHeader(ByteRange& tiff, std::uint32_t& firstIfd) {
  if (tiff.Matches(0, "II")) {
    tiff.SetLittleEndian(true);
  } else if (tiff.Matches(0, "MM")) {
    tiff.SetLittleEndian(false);
  } else {
    return false;
  }
  std::uint16_t magic = 0;
  if (!tiff.U16(2, magic) || !tiff.U32(4, firstIfd)) return false;
  return magic == 42 || magic == 0x4F52 || magic == 0x5352 || magic == 0x55;
}

// One IFD's entries; an entry count that the bytes after it cannot hold
// makes the IFD unreadable.
class Ifd {
 public:
  Ifd(const ByteRange& tiff, std::uint64_t offset) : tiff_(tiff), offset_(offset) {
    std::uint16_t count = 0;
    if (tiff_.U16(offset_, count) && tiff_.Holds(offset_ + 2, count * kEntrySize)) count_ = count;
  }

  // The entry of `tag`, at its offset in the TIFF structure.
  bool Find(std::uint16_t tag, std::uint64_t& entry) const {
    for (std::uint16_t i = 0; i < count_; ++i) {
      const std::uint64_t at = offset_ + 2 + i * kEntrySize;
      std::uint16_t entryTag = 0;
      if (!tiff_.U16(at, entryTag)) return false;
      if (entryTag == tag) {
        entry = at;
        return true;
      }
    }
    return false;
  }

  // The offset of the IFD that the LONG or IFD entry `tag` points to.
  bool Pointer(std::uint16_t tag, std::uint32_t& offset) const {
    std::uint64_t entry = 0;
    std::uint16_t type = 0;
    return Find(tag, entry) && tiff_.U16(entry + 2, type) &&
           (type == kTypeLong || type == kTypeIfd) && tiff_.U32(entry + 8, offset);
  }

  // The text of `tag` read as an EXIF date; at 20 bytes with its NUL it
  // never fits in the entry, which holds its offset.
  bool Date(std::uint16_t tag, CaptureDate& date) const {
    constexpr std::size_t kDateLength = 19;
    std::uint64_t entry = 0;
    std::uint32_t count = 0;
    std::uint32_t offset = 0;
    return Find(tag, entry) && tiff_.U32(entry + 4, count) && count >= kDateLength &&
           tiff_.U32(entry + 8, offset) &&
           ParseExifDateText(tiff_.Bytes(offset, kDateLength), kDateLength, date);
  }

 private:
  const ByteRange& tiff_;
  std::uint64_t offset_;
  std::uint16_t count_ = 0;
};

bool ReadIfdDate(const Ifd& ifd, CaptureDate& date) {
  return ifd.Date(kTagDateTimeOriginal, date) || ifd.Date(kTagDateTimeDigitized, date);
}

}  // namespace

bool ReadTiffCaptureDate(ByteRange tiff, CaptureDate& date) {
  std::uint32_t first = 0;
  if (!ReadHeader(tiff, first)) return false;
  const Ifd ifd0(tiff, first);
  std::uint32_t exif = 0;
  if (ifd0.Pointer(kTagExifIfd, exif) && ReadIfdDate(Ifd(tiff, exif), date)) return true;
  return ReadIfdDate(ifd0, date);
}

bool ReadExifIfdCaptureDate(ByteRange tiff, CaptureDate& date) {
  std::uint32_t first = 0;
  return ReadHeader(tiff, first) && ReadIfdDate(Ifd(tiff, first), date);
}

}  // namespace qel
