/*
 * Finds the EXIF block inside a CR3 or HEIF file and passes it to the TIFF reader. For a CR3 that
 * is a plain descent through nested boxes. For a HEIF the block is an item: its id comes from the
 * item info box, its place from the item location box, and its bytes from the file or the idat
 * box, so each step needs the result of the one before. The first step that fails ends the search
 * with false.
 */
#include "dates_and_checks/iso_photo_exif.h"

#include <limits>

#include "dates_and_checks/exif_reader.h"
#include "dates_and_checks/iso_boxes.h"

namespace qel {

namespace {

constexpr std::uint8_t kCanonMetadataUuid[16] = {0x85, 0xc0, 0xb6, 0x87, 0x82, 0x0f, 0x11, 0xe0,
                                                 0x81, 0x11, 0xf4, 0xce, 0x46, 0x2b, 0x6a, 0x48};

// Where an item's first extent lies.
struct ItemPlace {
  bool inIdat = false;  // construction method 1; else 0, in the file
  std::uint64_t offset = 0;
  std::uint64_t length = 0;  // 0: to the end of the file or the idat
};

// The id of the first item info entry (version 2 or 3) of type 'Exif'.
bool FindExifItem(const ByteRange& meta, std::uint32_t& itemId) {
  ByteRange infoBox(meta), info(meta);
  std::uint8_t version = 0;
  if (!FindBox(meta, FourCc("iinf"), infoBox) || !FullBoxBody(infoBox, version, info)) return false;
  BoxHeader header;
  // The entry count, 2 bytes in version 0 and 4 after that, is skipped and not used: the walk ends
  // where no further header can be read.
  for (std::uint64_t at = version == 0 ? 2 : 4; ReadBoxHeader(info, at, header);
       at += header.size) {
    ByteRange entryBox(meta), entry(meta);
    std::uint8_t entryVersion = 0;
    if (header.type != FourCc("infe") ||
        !info.Sub(at + header.headerSize, header.size - header.headerSize, entryBox) ||
        !FullBoxBody(entryBox, entryVersion, entry) || entryVersion < 2) {
      continue;
    }
    // Two bytes lie between the id and the type, so the type is at 4 after a 2-byte id and at 6
    // after a 4-byte one.
    const std::size_t idSize = entryVersion == 2 ? 2 : 4;
    std::uint64_t id = 0;
    std::uint32_t type = 0;
    if (entry.Uint(0, idSize, id) && entry.U32(idSize + 2, type) && type == FourCc("Exif")) {
      itemId = static_cast<std::uint32_t>(id);
      return true;
    }
  }
  return false;
}

bool IsFieldSize(std::uint64_t size) { return size == 0 || size == 4 || size == 8; }

// The first extent of item `itemId` in the item location box, versions 0-2.
bool LocateItem(const ByteRange& meta, std::uint32_t itemId, ItemPlace& place) {
  ByteRange locationBox(meta), location(meta);
  std::uint8_t version = 0;
  std::uint8_t sizes = 0, moreSizes = 0;
  if (!FindBox(meta, FourCc("iloc"), locationBox) || !FullBoxBody(locationBox, version, location) ||
      version > 2 || !location.U8(0, sizes) || !location.U8(1, moreSizes)) {
    return false;
  }
  // Each width is four bits and gives bytes per field, 0 for a field left out. In version 0,
  // widths 4, 4 and 0 make an item with one extent 2 + 2 + 0 + 2 + 8 = 14 bytes long.
  const std::size_t offsetSize = sizes >> 4, lengthSize = sizes & 15, baseSize = moreSizes >> 4;
  const std::size_t indexSize = version >= 1 ? moreSizes & 15 : 0;
  const std::size_t idSize = version < 2 ? 2 : 4;
  if (!IsFieldSize(offsetSize) || !IsFieldSize(lengthSize) || !IsFieldSize(baseSize) ||
      !IsFieldSize(indexSize)) {
    return false;
  }
  std::uint64_t count = 0;
  if (!location.Uint(2, idSize, count)) return false;
  std::uint64_t at = 2 + idSize;
  // Every item takes 6 bytes at least and its reads stop at the box's end.
  for (std::uint64_t item = 0; item < count; ++item) {
    std::uint64_t id = 0, method = 0, base = 0, extents = 0;
    if (!location.Uint(at, idSize, id)) return false;
    at += idSize;
    if (version >= 1) {
      if (!location.Uint(at, 2, method)) return false;
      at += 2;
    }
    at += 2;  // the data reference index
    if (!location.Uint(at, baseSize, base) || !location.Uint(at + baseSize, 2, extents)) {
      return false;
    }
    at += baseSize + 2;
    if (id == itemId) {
      std::uint64_t offset = 0;
      // Methods above 1 place the data neither in the file nor in the idat, so they are refused,
      // as is a sum of base and offset that would wrap.
      if (extents == 0 || (method & 15) > 1 || !location.Uint(at + indexSize, offsetSize, offset) ||
          !location.Uint(at + indexSize + offsetSize, lengthSize, place.length) ||
          offset > std::numeric_limits<std::uint64_t>::max() - base) {
        return false;
      }
      place.inIdat = (method & 15) == 1;
      place.offset = base + offset;
      return true;
    }
    // Extents of other items are stepped over unread. The count has 2 bytes and the three widths
    // are at most 8, so the step stays below 1.6 million and cannot overflow.
    at += extents * (indexSize + offsetSize + lengthSize);
  }
  return false;
}

// The item's bytes: in the head or the far window when in the file.
bool ItemBytes(const ByteRange& file, const ByteRange& meta, const ItemPlace& place,
               ByteRange& item) {
  // The offset counts from the start of the file, or from the start of the idat's body once
  // FindBox has replaced the holder.
  ByteRange holder(file);
  if (place.inIdat) {
    if (!FindBox(meta, FourCc("idat"), holder)) return false;
  } else if (!file.Window().InHead(place.offset) && !file.Window().OpenFar(place.offset)) {
    return false;
  }
  // An offset past the holder's end must stop here, or the length worked out below for an
  // open-ended extent would wrap.
  if (!holder.Holds(place.offset, 0)) return false;
  const std::uint64_t length = place.length != 0 ? place.length : holder.Length() - place.offset;
  return holder.Sub(place.offset, length, item);
}

}  // namespace

bool ReadCr3CaptureDate(const ByteRange& file, CaptureDate& date) {
  ByteRange movie(file), canon(file), exif(file);
  return FindBox(file, FourCc("moov"), movie) &&
         FindBox(movie, FourCc("uuid"), canon, kCanonMetadataUuid) &&
         FindBox(canon, FourCc("CMT2"), exif) && ReadExifIfdCaptureDate(exif, date);
}

bool ReadHeifCaptureDate(const ByteRange& file, CaptureDate& date) {
  ByteRange metaBox(file), meta(file), item(file), tiff(file);
  std::uint8_t version = 0;
  std::uint32_t itemId = 0;
  ItemPlace place;
  std::uint32_t tiffOffset = 0;
  // The item begins with a 4-byte count of the bytes between itself and the TIFF header: with 6,
  // the header is at byte 10. Holds has to come before Sub, as it keeps the remaining length from
  // wrapping.
  return FindBox(file, FourCc("meta"), metaBox) && FullBoxBody(metaBox, version, meta) &&
         FindExifItem(meta, itemId) && LocateItem(meta, itemId, place) &&
         ItemBytes(file, meta, place, item) && item.U32(0, tiffOffset) &&
         item.Holds(4, tiffOffset) &&
         item.Sub(4 + std::uint64_t{tiffOffset}, item.Length() - 4 - tiffOffset, tiff) &&
         ReadTiffCaptureDate(tiff, date);
}

}  // namespace qel
