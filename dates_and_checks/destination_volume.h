// How the destination's file system keeps names and times, read once per
// transfer: what decides whether two names are one file, and whether a
// file already there carries a card file's time.
#pragma once

#include <cstdint>

#include "platform/wide_text.h"

namespace qel {

struct DestinationVolume {
  // The step, in 100 ns ticks, in which it keeps last-write times: 1 where
  // a copy keeps the card's time exactly, two seconds on FAT.
  std::uint64_t timeStep = 1;
  // True where names that differ only by case are different files (ext4,
  // xfs, btrfs, tmpfs on Linux); never on Windows, nor where unknown.
  bool namesDifferByCase = false;
};

// Asks the volume of the existing folder `destination`. Where it does not
// answer, the defaults: exact times and names compared without case.
DestinationVolume ReadDestinationVolume(const WString& destination);

// True when `destination`'s time is not earlier than `card`'s, to the
// step the destination keeps: a time that the copy could have rounded or
// truncated from the card's counts as equal.
bool NotEarlier(std::uint64_t destination, std::uint64_t card, std::uint64_t step);

// True when the two times are equal to that step.
bool SameTime(std::uint64_t destination, std::uint64_t card, std::uint64_t step);

}  // namespace qel
