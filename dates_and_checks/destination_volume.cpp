/*
 * Compares times to within one step: at step 2, card 11 matches destination 10, card 12 does not.
 */
#include "dates_and_checks/destination_volume.h"

namespace qel {

bool NotEarlier(std::uint64_t destination, std::uint64_t card, std::uint64_t step) {
  return card < destination + step;
}

bool SameTime(std::uint64_t destination, std::uint64_t card, std::uint64_t step) {
  return NotEarlier(destination, card, step) && NotEarlier(card, destination, step);
}

}  // namespace qel
