// Linux: the ASCII start of a NUL-terminated UTF-16 path, found and
// narrowed to bytes in one pass, eight units at a time. Card paths are
// mostly ASCII, and a plan hands over 200,000 of them without their
// lengths.
#pragma once

#include <cstddef>

namespace qelcopy {

// Writes the units of `path` before its NUL or its first unit beyond
// ASCII, as bytes, at `out`, which has room for `room` bytes; returns how
// many it wrote. It stops early, at a unit that is ASCII, when fewer than
// eight bytes of room are left; it may write up to eight bytes past the
// ones it counts, within `room`.
std::size_t NarrowAsciiStart(const char16_t* path, char* out, std::size_t room);

}  // namespace qelcopy
