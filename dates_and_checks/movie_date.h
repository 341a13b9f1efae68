// The capture date of an MP4 or MOV: the movie header's creation time,
// which the format defines as UTC, unless the movie carries the clock
// with its zone in Apple's metadata (moov / meta: keys and ilst,
// com.apple.quicktime.creationdate, ISO 8601), which is taken as written.
//
// The movie box may follow the media data at the file's end: the
// top-level boxes are then walked by peeking at their headers, and the far
// window is opened on the movie box. A movie box larger than a window has
// its children's headers peeked at too; the far window then goes to its
// metadata, and the movie header, where it lies too far from that, is
// peeked at alone.
#pragma once

#include "dates_and_checks/byte_range.h"
#include "dates_and_checks/capture_date.h"

namespace qel {

bool ReadMovieCaptureDate(const ByteRange& file, CaptureDate& date);

}  // namespace qel
