// Paths between a host and the library.
//
// On Windows a host's path is already the library's form. On Linux a host
// passes plain Linux paths, where "\", "*", "?" and ":" are ordinary name
// characters and "/" the only separator (include/qelman.h); the library
// works on the form that names read from disk have (platform/posix
// path_names.h), in which those characters are private stand-ins. So a
// host's path is mapped once, as it enters, and no Windows rule for
// trimming, wildcards or backslashes can touch it; a path handed back to
// a host is mapped back (platform/posix/copy/host_forms.h).
#pragma once

#include <cstddef>

#include "platform/wide_text.h"

namespace qel::platform {

// The longest path, in UTF-16 units with its NUL, that the platform's
// calls take and give back.
#ifdef _WIN32
constexpr std::size_t kLongestPath = MAX_PATH;
#else
constexpr std::size_t kLongestPath = 4096;  // PATH_MAX
#endif

// The library's form of a path the host passed.
WString PathFromHost(const WCHAR* hostPath);

}  // namespace qel::platform
