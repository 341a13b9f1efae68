// Why an operation on a path failed, in the system's own words, found out
// from the path itself once the library has reported a failure: the
// library's result codes name neither the path nor the cause.
#pragma once

#include <cstdint>
#include <string>

#include "text.h"

namespace qelcopy {

// Why the card folder `folder` cannot be read ("No such file or
// directory", "Not a directory", ...); empty when nothing is found wrong.
std::string WhyUnreadable(const Text& folder);

// Why no file can be made in the folder `folder` (or in the folder it
// would be, with its missing parents made): "Permission denied",
// "Read-only file system", "No space left on device", ...; empty when
// nothing is found wrong.
std::string WhyNotWritable(const Text& folder);

#ifndef _WIN32
// The copy engine's Win32 error code for a file, with the errno of the
// Linux call that failed (0 for none), in words, put on the end of the
// copy that failed: the card or the destination drive. A card entry that
// is not a regular file says what it is ("is a FIFO, not a file"); a file
// that stands where a folder of `destination` must go is named, and so
// are a name the destination drive refuses, with its characters, and a
// card file or folder, or a destination folder, that went away. `source`
// and `destination` may be empty.
std::string WhyCopyFailed(std::uint32_t error, int systemError, const std::string& source,
                          const std::string& destination);
#endif

}  // namespace qelcopy
