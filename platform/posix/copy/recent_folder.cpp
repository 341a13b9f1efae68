/*
 * Cuts both forms of a path after its last separator, for StartOf to match.
 */
#include "platform/posix/copy/recent_folder.h"

namespace qel::posix {

void RecentFolder::Heard(std::u16string_view path, const char16_t* host, bool backslash) {
  const std::size_t units = path.find_last_of(u"/\\") + 1;  // 0 where there is none
  request_.assign(path.data(), units);
  // `units` fits here too: the forms differ only in their slashes.
  host_.assign(host, units);
  backslash_ = backslash;
}

}  // namespace qel::posix
