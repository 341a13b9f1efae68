/*
 * Hashes a text's raw UTF-16 bytes with XXH3, so texts differing only in case are different keys.
 */
#include "platform/text_hash.h"

#include <xxhash.h>

namespace qel::platform {

std::size_t HashOfText(std::basic_string_view<WCHAR> text) noexcept {
  return static_cast<std::size_t>(XXH3_64bits(text.data(), text.size() * sizeof(WCHAR)));
}

}  // namespace qel::platform
