// A probe of a destination made ahead on a thread that examines a listing
// (listing_read_ahead.h), a moment before the caller makes it: what
// ProbeFolders::Stat gave there, for the caller's ProbeFolders to take
// (probe_folders.h).
#pragma once

#include <sys/stat.h>

#include <string>

#include "platform/win32_headers.h"

namespace qel::platform {

// Its folder's Linux path, with its closing separator, which lives as long
// as the ProbeFolders that probed it; and what Stat gave.
struct ProbedAhead {
  const std::string* folder = nullptr;
  DWORD error = ERROR_SUCCESS;
  struct stat status;
};

}  // namespace qel::platform
