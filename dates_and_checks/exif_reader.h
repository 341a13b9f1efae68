// The capture date in a TIFF structure: EXIF's DateTimeOriginal, else its
// DateTimeDigitized, as the camera's clock wrote them. The structure is
// that of a TIFF-based RAW from its first byte, of a JPEG's EXIF segment
// after "Exif\0\0", or of a HEIF's or a CR3's EXIF block.
//
// IFD0's DateTime (0x0132) is not taken: it is when the file last
// changed, and a file with neither date of its taking is no camera
// original, whose own file time says the same.
#pragma once

#include "dates_and_checks/byte_range.h"
#include "dates_and_checks/capture_date.h"

namespace qel {

// `tiff` starts with its header ("II" or "MM", a magic number, the offset
// of IFD0). The Exif IFD that IFD0 points to is read first, then IFD0
// itself, where TIFF/EP RAWs keep the dates.
bool ReadTiffCaptureDate(ByteRange tiff, CaptureDate& date);

// The same where the first IFD is the Exif IFD itself (a CR3's CMT2).
bool ReadExifIfdCaptureDate(ByteRange tiff, CaptureDate& date);

}  // namespace qel
