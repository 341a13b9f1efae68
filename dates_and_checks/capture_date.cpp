// The format is told by the file's first bytes alone.
#include "dates_and_checks/capture_date.h"

#include "dates_and_checks/byte_range.h"
#include "dates_and_checks/capture_window.h"
#include "dates_and_checks/exif_reader.h"
#include "dates_and_checks/iso_boxes.h"
#include "dates_and_checks/iso_photo_exif.h"
#include "dates_and_checks/jpeg_exif.h"
#include "dates_and_checks/movie_date.h"

namespace qel {

namespace {

enum class Format { kNone, kJpeg, kTiff, kRaf, kCr3, kHeif, kMovie };

// TIFF's two byte orders, and the magic numbers of Olympus' and Panasonic's RAWs.
bool IsTiff(const ByteRange& file) {
  return file.Matches(0, "II*\0") || file.Matches(0, "MM\0*") || file.Matches(0, "IIRO") ||
         file.Matches(0, "IIRS") || file.Matches(0, "MMOR") || file.Matches(0, "IIU\0");
}

bool IsHeifBrand(std::uint32_t brand) {
  for (const std::uint32_t heif :
       {FourCc("mif1"), FourCc("msf1"), FourCc("heic"), FourCc("heix"), FourCc("heim"),
        FourCc("heis"), FourCc("avif"), FourCc("avis")}) {
    if (brand == heif) return true;
  }
  return false;
}

// By the file type box's brands: CR3, HEIF (its major brand or any
// compatible one), else a movie.
Format ByBrands(const ByteRange& file) {
  ByteRange brands(file);
  std::uint32_t major = 0;
  if (!FindBox(file, FourCc("ftyp"), brands) || !brands.U32(0, major)) return Format::kNone;
  if (major == FourCc("crx ")) return Format::kCr3;
  bool heif = IsHeifBrand(major);
  // The major brand and minor version, then the compatible brands.
  std::uint32_t compatible = 0;
  for (std::uint64_t at = 8; !heif && brands.U32(at, compatible); at += 4) {
    heif = IsHeifBrand(compatible);
  }
  return heif ? Format::kHeif : Format::kMovie;
}

// Old QuickTime movies have no file type box, and start with one of these.
bool StartsLikeQuickTime(const ByteRange& file) {
  std::uint32_t type = 0;
  if (!file.U32(4, type)) return false;
  for (const std::uint32_t first : {FourCc("moov"), FourCc("mdat"), FourCc("wide"), FourCc("free"),
                                    FourCc("skip"), FourCc("pnot")}) {
    if (type == first) return true;
  }
  return false;
}

Format FormatOf(const ByteRange& file) {
  if (file.Matches(0, "\xFF\xD8\xFF")) return Format::kJpeg;
  if (IsTiff(file)) return Format::kTiff;
  if (file.Matches(0, "FUJIFILMCCD-RAW ")) return Format::kRaf;
  if (file.Matches(4, "ftyp")) return ByBrands(file);
  if (StartsLikeQuickTime(file)) return Format::kMovie;
  return Format::kNone;
}

bool ReadJpegCaptureDate(const ByteRange& jpeg, CaptureDate& date) {
  ByteRange tiff(jpeg);
  return FindJpegExif(jpeg, tiff) && ReadTiffCaptureDate(tiff, date);
}

// The header gives the offset and length of the JPEG preview, big-endian
// at bytes 84 and 88; the preview's EXIF has the date. A preview past the
// head is read through the far window.
bool ReadRafCaptureDate(const ByteRange& file, CaptureDate& date) {
  std::uint32_t offset = 0, length = 0;
  ByteRange preview(file);
  if (!file.U32(84, offset) || !file.U32(88, length) || !file.Sub(offset, length, preview)) {
    return false;
  }
  if (!file.Window().InHead(offset) && !file.Window().OpenFar(offset)) return false;
  return ReadJpegCaptureDate(preview, date);
}

bool ReadFormat(Format format, const ByteRange& file, CaptureDate& date) {
  switch (format) {
    case Format::kJpeg:
      return ReadJpegCaptureDate(file, date);
    case Format::kTiff:
      return ReadTiffCaptureDate(file, date);
    case Format::kRaf:
      return ReadRafCaptureDate(file, date);
    case Format::kCr3:
      return ReadCr3CaptureDate(file, date);
    case Format::kHeif:
      return ReadHeifCaptureDate(file, date);
    case Format::kMovie:
      return ReadMovieCaptureDate(file, date);
    case Format::kNone:
      break;
  }
  return false;
}

}  // namespace

bool ReadCaptureDate(CaptureBytes& bytes, CaptureDate& date) {
  CaptureWindow window(bytes);
  const ByteRange file(window, 0, window.Size());
  CaptureDate found;
  if (!ReadFormat(FormatOf(file), file, found)) return false;
  date = found;
  return true;
}

}  // namespace qel
