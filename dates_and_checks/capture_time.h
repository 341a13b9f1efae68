// The local day a card file was taken, from the date its bytes tell.
//
// A photo's EXIF time is the camera's clock as written, and is filed as
// written: no zone, and no card clock, shifts it. A movie header's time is
// UTC by its format, and is shown in the computer's zone, as the file
// times of cards that keep UTC are. Phones write true UTC there; many
// cameras and camcorders, and action cameras that know no zone, write
// their local clock into that field all the same. On a card that keeps
// wall-clock file times (FAT, exFAT) the file's own last-write time is the
// camera's clock when the recording ended: a movie time that, read as a
// local clock, lies within a few minutes of that time less the movie's
// length was written so, and is filed as written too.
#pragma once

#include <cstdint>

#include "dates_and_checks/capture_date.h"
#include "dates_and_checks/card_clock.h"
#include "platform/win32_headers.h"

namespace qel {

class CaptureDays {
 public:
  // For the files of a card with `clock`, from the computer's zone and
  // clock now: a date past tomorrow is no date. False where the clock
  // cannot be read.
  bool Start(const CardClock& clock);

  // The local date and time by which a file taken at `taken`, last written
  // at `lastWrite` (UTC, as the find functions give it), is filed. False
  // for a date before 1980 or past tomorrow, or one the zone cannot
  // convert: the file is filed by its file time.
  bool DayOf(const CaptureDate& taken, const FILETIME& lastWrite, SYSTEMTIME& day) const;

 private:
  // Whether a movie's UTC field holds the camera's local clock instead.
  bool WroteLocalClock(const SYSTEMTIME& written, std::uint32_t durationSeconds,
                       const FILETIME& lastWrite) const;

  CardClock clock_;
  // The first moment, as a local clock's ticks, past tomorrow.
  std::uint64_t pastTomorrow_ = 0;
};

}  // namespace qel
