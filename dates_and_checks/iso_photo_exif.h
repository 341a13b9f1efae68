// The capture date of photos stored as ISO base media boxes: a CR3's EXIF
// IFD in Canon's metadata box, and a HEIF's (HEIC, AVIF) EXIF item.
#pragma once

#include "dates_and_checks/byte_range.h"
#include "dates_and_checks/capture_date.h"

namespace qel {

// moov / uuid 85c0b687-820f-11e0-8111-f4ce462b6a48 / CMT2, an EXIF IFD as
// a TIFF structure of its own.
bool ReadCr3CaptureDate(const ByteRange& file, CaptureDate& date);

// meta / iinf names the item of type 'Exif', meta / iloc places it (in the
// file, or in meta / idat): a 32-bit offset to its TIFF header, then the
// EXIF. Where the item lies past the head, the far window is opened on it.
bool ReadHeifCaptureDate(const ByteRange& file, CaptureDate& date);

}  // namespace qel
