/*
 * Builds photo and movie files as byte strings from the inside out: the innermost values first,
 * then each segment or box around a finished body whose length it can write. The TIFF structure is
 * the common core, and the JPEG, CR3, HEIF and RAF builders wrap one. Its offsets count from its
 * own first byte, so it can be embedded anywhere unchanged. Offsets that count from the start of
 * the file, as in HEIF and RAF, are worked out from the sizes of what comes before. The functions
 * keep no state between calls.
 */
#include "support/capture_files.h"

namespace qel::test {

namespace {

constexpr std::uint16_t kTagExifIfd = 0x8769;
constexpr std::uint16_t kTypeAscii = 2;
constexpr std::uint16_t kTypeLong = 4;

void Put(FileBytes& out, std::uint64_t value, int size, bool littleEndian) {
  if (littleEndian) {
    PutLittleEndian(out, value, size);
  } else {
    PutBigEndian(out, value, size);
  }
}

// Entry count, 12 bytes for each entry, and the offset of the next IFD: two entries take 2 + 24 +
// 4 = 30 bytes.
std::size_t IfdSize(std::size_t entries) { return 2 + 12 * entries + 4; }

// Writes one IFD at the end of `out`; values longer than four bytes go to
// `values`, which will start at `valuesAt`.
void PutIfd(FileBytes& out, const std::vector<TiffEntry>& entries, bool little, FileBytes& values,
            std::size_t valuesAt) {
  Put(out, entries.size(), 2, little);
  for (const TiffEntry& entry : entries) {
    Put(out, entry.tag, 2, little);
    Put(out, entry.type, 2, little);
    Put(out, entry.count, 4, little);
    // A short value sits in the entry itself, at the front of the four bytes in either byte order,
    // with zeros after it.
    if (entry.value.size() <= 4) {
      out += entry.value + FileBytes(4 - entry.value.size(), '\0');
    } else {
      // The offset is taken before the value is appended. As both IFDs share `values`, the second
      // one's offsets carry on where the first one's ended.
      Put(out, valuesAt + values.size(), 4, little);
      values += entry.value;
      // Keeps the next value at an even offset.
      if (values.size() % 2 != 0) values += '\0';
    }
  }
  Put(out, 0, 4, little);
}

// The ISO box of the EXIF item a HEIF holds: the offset to its TIFF header, then the TIFF.
FileBytes ExifItem(const std::string& original) {
  FileBytes item;
  // An offset of zero: the TIFF header follows these four bytes directly.
  PutBigEndian(item, 0, 4);
  return item + TiffWithOriginal(original, false);
}

// Seconds since 1904-01-01 of a day since 1970-01-01 (Howard Hinnant's
// days-from-civil).
std::int64_t DaysFromCivil(int year, int month, int day) {
  // The year is counted from March, so January and February belong to the year before and a leap
  // day falls at its end. For 1970-01-01 that gives year 1969, era 4, year of era 369, day of year
  // 306 and day of era 135080; 4 * 146097 + 135080 - 719468 is 0.
  year -= month <= 2 ? 1 : 0;
  const int era = (year >= 0 ? year : year - 399) / 400;
  const int yearOfEra = year - era * 400;
  const int dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return static_cast<std::int64_t>(era) * 146097 + dayOfEra - 719468;
}

}  // namespace

void PutBigEndian(FileBytes& out, std::uint64_t value, int size) {
  // Higher bytes that don't fit in `size` are dropped; `size` may be 8 at most, the width of
  // `value`.
  for (int i = size - 1; i >= 0; --i) out += static_cast<char>(value >> (8 * i) & 0xFF);
}

void PutLittleEndian(FileBytes& out, std::uint64_t value, int size) {
  for (int i = 0; i < size; ++i) out += static_cast<char>(value >> (8 * i) & 0xFF);
}

TiffEntry TextEntry(std::uint16_t tag, const std::string& text) {
  return {tag, kTypeAscii, static_cast<std::uint32_t>(text.size() + 1), text + '\0'};
}

FileBytes Tiff(const TiffLayout& layout) {
  const bool little = layout.littleEndian;
  FileBytes out = layout.magic;
  if (out.empty()) {
    out = little ? FileBytes("II", 2) : FileBytes("MM", 2);
    Put(out, 42, 2, little);
  }
  Put(out, 8, 4, little);
  std::vector<TiffEntry> ifd0 = layout.ifd0;
  // Counts the pointer entry before it is added, since the pointer's value depends on the size of
  // the IFD that holds it. One entry plus the pointer puts the Exif IFD at 8 + 30 = 38; with two
  // entries of its own, the values start at 68.
  const std::size_t exifAt = 8 + IfdSize(ifd0.size() + (layout.exif.empty() ? 0 : 1));
  if (!layout.exif.empty()) {
    FileBytes pointer;
    Put(pointer, exifAt, 4, little);
    ifd0.push_back({kTagExifIfd, kTypeLong, 1, pointer});
  }
  const std::size_t valuesAt = exifAt + (layout.exif.empty() ? 0 : IfdSize(layout.exif.size()));
  FileBytes values;
  PutIfd(out, ifd0, little, values, valuesAt);
  if (!layout.exif.empty()) PutIfd(out, layout.exif, little, values, valuesAt);
  return out + values;
}

FileBytes TiffWithOriginal(const std::string& original, bool littleEndian) {
  TiffLayout layout;
  layout.littleEndian = littleEndian;
  // The other dates have years of their own, so a reader that picks the wrong tag returns 2030 or
  // 2029 and not `original`.
  layout.ifd0 = {TextEntry(kTagDateTime, "2030:01:01 00:00:00")};
  layout.exif = {TextEntry(kTagDateTimeOriginal, original),
                 TextEntry(kTagDateTimeDigitized, "2029:01:01 00:00:00")};
  return Tiff(layout);
}

FileBytes JpegSegment(std::uint8_t marker, const FileBytes& body) {
  FileBytes segment{'\xFF', static_cast<char>(marker)};
  // The length counts its own two bytes but not the marker: a body of 10 gives 12. A body may thus
  // have 65533 bytes at most.
  PutBigEndian(segment, body.size() + 2, 2);
  return segment + body;
}

FileBytes Jpeg(const FileBytes& tiff, const FileBytes& before) {
  const FileBytes scan = JpegSegment(0xDA, FileBytes(10, '\0')) + "\x12\x34\xFF\xD9";
  return FileBytes("\xFF\xD8", 2) + before + JpegSegment(0xE1, FileBytes("Exif\0\0", 6) + tiff) +
         scan;
}

FileBytes Box(const FileBytes& type, const FileBytes& body) {
  FileBytes box;
  // The size includes the 8 bytes of size and type, so an empty body gives 8.
  PutBigEndian(box, body.size() + 8, 4);
  return box + type + body;
}

FileBytes FullBox(const FileBytes& type, std::uint8_t version, const FileBytes& body) {
  return Box(type, FileBytes{static_cast<char>(version), '\0', '\0', '\0'} + body);
}

FileBytes FileType(const char* major, const std::vector<const char*>& compatible) {
  FileBytes body = FileBytes(major) + FileBytes(4, '\0');
  for (const char* brand : compatible) body += brand;
  return Box("ftyp", body);
}

FileBytes Cr3(const std::string& original) {
  static const char kCanonUuid[] =
      "\x85\xc0\xb6\x87\x82\x0f\x11\xe0\x81\x11\xf4\xce\x46\x2b\x6a\x48";
  TiffLayout exif;
  // CMT2 is a TIFF of its own with the date in its first IFD, so no Exif pointer is written.
  exif.ifd0 = {TextEntry(kTagDateTimeOriginal, original)};
  TiffLayout ifd0;
  ifd0.ifd0 = {TextEntry(kTagDateTime, "2030:01:01 00:00:00")};
  const FileBytes canon = FileBytes(kCanonUuid, 16) +
                          Box("CNCV", "CanonCR3_001/00.09.00/00.00.00") + Box("CMT1", Tiff(ifd0)) +
                          Box("CMT2", Tiff(exif));
  return FileType("crx ", {"crx ", "isom"}) + Box("moov", Box("uuid", canon)) +
         Box("mdat", FileBytes(64, '\0'));
}

FileBytes Heif(const std::string& original, const char* brand, std::size_t gap, bool inIdat) {
  const FileBytes item = ExifItem(original);
  FileBytes info;
  PutBigEndian(info, 1, 2);
  FileBytes entry;
  PutBigEndian(entry, 1, 2);  // item id
  PutBigEndian(entry, 0, 2);  // protection index
  info += FullBox("infe", 2, entry + "Exif" + FileBytes("\0", 1));
  const FileBytes handler = FullBox("hdlr", 0, FileBytes(4, '\0') + "pict" + FileBytes(13, '\0'));
  const FileBytes fileType = FileType(brand, {"mif1", brand});
  // The item's place; its offset is known once the boxes before it are.
  auto meta = [&](std::uint64_t offset) {
    FileBytes location{'\x44', '\0'};           // offsets and lengths of 4 bytes, no base
    PutBigEndian(location, 1, 2);               // one item
    PutBigEndian(location, 1, 2);               // its id
    PutBigEndian(location, inIdat ? 1 : 0, 2);  // construction method
    PutBigEndian(location, 0, 2);               // data reference
    PutBigEndian(location, 1, 2);               // one extent
    PutBigEndian(location, offset, 4);
    PutBigEndian(location, item.size(), 4);
    FileBytes body = handler + FullBox("iinf", 0, info) + FullBox("iloc", 1, location);
    if (inIdat) body += Box("idat", item);
    return FullBox("meta", 0, body);
  };
  // Inside the metadata box the offset counts from the start of the idat data, hence 0.
  if (inIdat) return fileType + meta(0) + Box("mdat", FileBytes(gap, '\0'));
  // meta(0) serves to measure: the offset field has four bytes whatever its value, so the final
  // box is equally long. The 8 is the header of the mdat box.
  const std::uint64_t offset = fileType.size() + meta(0).size() + 8 + gap;
  return fileType + meta(offset) + Box("mdat", FileBytes(gap, '\0') + item);
}

std::uint64_t Seconds1904(int year, int month, int day, int hour, int minute, int second) {
  constexpr std::int64_t kDays1904To1970 = 24107;
  const std::int64_t days = DaysFromCivil(year, month, day) + kDays1904To1970;
  return static_cast<std::uint64_t>(days * 86400 + hour * 3600 + minute * 60 + second);
}

FileBytes Movie(const MovieLayout& layout) {
  // Version 1 widens the two times and the duration to 8 bytes; the timescale stays at 4.
  const int field = layout.headerVersion == 1 ? 8 : 4;
  FileBytes header;
  PutBigEndian(header, layout.creation, field);
  PutBigEndian(header, layout.creation, field);  // modification
  PutBigEndian(header, layout.timescale, 4);
  PutBigEndian(header, layout.duration, field);
  header += FileBytes(80, '\0');  // rate, volume, matrix, next track id...
  FileBytes movie = FullBox("mvhd", layout.headerVersion, header);
  movie += Box("trak", Box("tkhd", FileBytes(layout.trackBytes, '\0')));
  if (!layout.keyedDate.empty()) {
    FileBytes keys;
    PutBigEndian(keys, 2, 4);
    // The date is the second key, so a reader has to match items to keys by index and can't just
    // take the first.
    for (const std::string key : {"com.apple.quicktime.make", "com.apple.quicktime.creationdate"}) {
      PutBigEndian(keys, key.size() + 8, 4);
      keys += "mdta" + key;
    }
    FileBytes make, date;
    PutBigEndian(make, 1, 4);  // UTF-8
    PutBigEndian(make, 0, 4);
    // Copied while `make` holds just the 8 bytes of type and locale; its own text is added
    // afterwards.
    date = make + layout.keyedDate;
    make += "Maker";
    // Item types are the keys' 1-based indexes, as big-endian numbers.
    FileBytes first, second;
    PutBigEndian(first, 1, 4);
    PutBigEndian(second, 2, 4);
    const FileBytes items = Box(first, Box("data", make)) + Box(second, Box("data", date));
    const FileBytes handler = FullBox("hdlr", 0, FileBytes(4, '\0') + "mdta" + FileBytes(13, '\0'));
    const FileBytes boxes = handler + FullBox("keys", 0, keys) + Box("ilst", items);
    movie += layout.keysInUserData ? Box("udta", FullBox("meta", 0, boxes)) : Box("meta", boxes);
  }
  const FileBytes moov = Box("moov", movie);
  FileBytes media;
  const std::size_t mediaSize = layout.mediaBefore != 0 ? layout.mediaBefore : 256;
  if (layout.largeMediaSize) {
    // A size of 1 means that the real one follows the type in 8 bytes, which makes the header 16
    // bytes long.
    PutBigEndian(media, 1, 4);
    media += "mdat";
    PutBigEndian(media, mediaSize + 16, 8);
    media += FileBytes(mediaSize, '\x5A');
  } else {
    media = Box("mdat", FileBytes(mediaSize, '\x5A'));
  }
  const FileBytes start = layout.quickTime ? Box("wide", {}) : FileType("qt  ", {"qt  "});
  return layout.mediaBefore != 0 ? start + media + moov : start + moov + media;
}

FileBytes Raf(const std::string& original, std::uint32_t previewOffset) {
  const FileBytes preview = Jpeg(TiffWithOriginal(original, false));
  FileBytes raf = FileBytes("FUJIFILMCCD-RAW 0201FF383501") + FileBytes(56, '\0');
  PutBigEndian(raf, previewOffset, 4);
  PutBigEndian(raf, preview.size(), 4);
  // 28 bytes of text, 56 zeros and two 4-byte fields make 92, so `previewOffset` must be at least
  // 92 or the subtraction wraps. The default of 148 leaves 56 bytes of padding.
  raf += FileBytes(previewOffset - raf.size(), '\0');
  return raf + preview + FileBytes(64, '\0');
}

}  // namespace qel::test
