// Where each system's FAT-family drivers are asked about a card, and what
// they took off its times (card_driver_win32.cpp, card_driver_posix.cpp).
#pragma once

#include "platform/wide_text.h"

namespace qel {

// Where the volume of the transfer's source folder `source` is asked.
WString SourceVolumeRoot(const WString& source);

// The minutes east of UTC that the FAT-family driver of the volume at
// `root` took off the card's wall-clock times. False when it cannot tell.
bool ReadDriverOffset(const WString& root, LONG& minutesEast);

}  // namespace qel
