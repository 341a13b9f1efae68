// How the card's file system hands out its files' times, read from the
// source volume once per transfer.
//
// NTFS, ext4, most shares and FUSE drivers keep true UTC. FAT keeps the
// camera's wall-clock time with no zone (exFAT too, for entries written
// without a zone offset), and its driver makes that UTC by taking off an
// offset of its own: Windows' drivers the zone offset in force now, the
// Linux kernel's drivers one fixed by the mount (platform/posix
// fat_time_offset.h). Adding that offset back gives the camera's clock.
// An exFAT entry that does carry its zone offset reaches us as true UTC
// all the same; the volume cannot tell such entries apart, so they are
// taken like the rest.
#pragma once

#include "platform/wide_text.h"

namespace qel {

struct CardClock {
  // True when the file times are wall-clock times made UTC by a FAT-family
  // driver; false for true UTC, whose local date follows the zone rules in
  // force at each file's own moment.
  bool wallClock = false;
  // With `wallClock`: the minutes east of UTC the driver took off.
  LONG offsetMinutes = 0;
};

// Asks the volume of the transfer's source folder `source` for its file
// system, and for a FAT-family one for its driver's offset. False when
// the volume does not answer.
bool ReadCardClock(const WString& source, CardClock& clock);

}  // namespace qel
