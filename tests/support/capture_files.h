// Small photo and movie files made in code, each holding a capture date
// where the format keeps it: the cases of the capture-date tests and the
// seeds of its fuzzer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qel::test {

// Bytes of a file as a string; the helpers append to one.
using FileBytes = std::string;

void PutBigEndian(FileBytes& out, std::uint64_t value, int size);
void PutLittleEndian(FileBytes& out, std::uint64_t value, int size);

// One IFD entry: tag, type, count and its value bytes (in the entry when
// they fit in four, else placed after the IFDs).
struct TiffEntry {
  std::uint16_t tag;
  std::uint16_t type;
  std::uint32_t count;
  FileBytes value;
};

// An ASCII entry of `text` with its NUL.
TiffEntry TextEntry(std::uint16_t tag, const std::string& text);

constexpr std::uint16_t kTagDateTime = 0x0132;
constexpr std::uint16_t kTagDateTimeOriginal = 0x9003;
constexpr std::uint16_t kTagDateTimeDigitized = 0x9004;
constexpr std::uint16_t kTagOffsetTimeOriginal = 0x9011;

struct TiffLayout {
  bool littleEndian = true;
  // The first four bytes; empty for "II*\0" or "MM\0*".
  FileBytes magic;
  std::vector<TiffEntry> ifd0;
  // Pointed to from IFD0 (0x8769) unless empty.
  std::vector<TiffEntry> exif;
};

// A TIFF structure: header, IFD0, the Exif IFD, then the values.
FileBytes Tiff(const TiffLayout& layout);
// A TIFF whose dates are the EXIF ones the camera wrote.
FileBytes TiffWithOriginal(const std::string& original, bool littleEndian = true);

// A JPEG: start of image, `before` segments, APP1 with `tiff`, a scan.
FileBytes Jpeg(const FileBytes& tiff, const FileBytes& before = {});
// A JPEG segment of `marker` holding `body`.
FileBytes JpegSegment(std::uint8_t marker, const FileBytes& body);

// An ISO box of `type` holding `body`; a full box with version and flags.
FileBytes Box(const FileBytes& type, const FileBytes& body);
FileBytes FullBox(const FileBytes& type, std::uint8_t version, const FileBytes& body);
FileBytes FileType(const char* major, const std::vector<const char*>& compatible);

// A CR3: its file type, and Canon's metadata box in the movie box with an
// EXIF IFD (CMT2) of `original`.
FileBytes Cr3(const std::string& original);

// A HEIF of `brand` whose EXIF item (with `original`) follows `gap` bytes
// of media data; `inIdat` keeps it in the metadata box instead.
FileBytes Heif(const std::string& original, const char* brand = "heic", std::size_t gap = 0,
               bool inIdat = false);

struct MovieLayout {
  std::uint8_t headerVersion = 0;
  // Seconds since 1904-01-01 00:00 UTC.
  std::uint64_t creation = 0;
  std::uint32_t timescale = 600;
  std::uint64_t duration = 600 * 90;
  // Apple's com.apple.quicktime.creationdate, unless empty.
  std::string keyedDate;
  // That metadata in the user data box, as a full box.
  bool keysInUserData = false;
  // The bytes of the track box before the metadata.
  std::size_t trackBytes = 84;
  // The movie box after this many bytes of media data, else before them.
  std::size_t mediaBefore = 0;
  // The media data box with a 64-bit size.
  bool largeMediaSize = false;
  // No file type box: an old QuickTime movie.
  bool quickTime = false;
};

FileBytes Movie(const MovieLayout& layout);

// Seconds since 1904 of a UTC calendar time.
std::uint64_t Seconds1904(int year, int month, int day, int hour, int minute, int second);

// A RAF: its header and a JPEG preview with `original` at `previewOffset`.
FileBytes Raf(const std::string& original, std::uint32_t previewOffset = 148);

}  // namespace qel::test
