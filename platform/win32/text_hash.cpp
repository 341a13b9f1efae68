/*
 * Hashes a text with the standard library's hash of its view.
 */
#include "platform/text_hash.h"

#include <functional>

namespace qel::platform {

std::size_t HashOfText(std::basic_string_view<WCHAR> text) noexcept {
  return std::hash<std::basic_string_view<WCHAR>>{}(text);
}

}  // namespace qel::platform
