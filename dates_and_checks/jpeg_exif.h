// The EXIF segment of a JPEG: its APP1 "Exif\0\0", found by walking the
// segments from the start of the image up to its first scan.
#pragma once

#include "dates_and_checks/byte_range.h"

namespace qel {

// True when `jpeg` starts a JPEG that has an EXIF segment; `tiff` is then
// the TIFF structure that segment holds.
bool FindJpegExif(const ByteRange& jpeg, ByteRange& tiff);

}  // namespace qel
