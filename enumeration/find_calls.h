// The call table's find functions (platform/platform_calls.h) as the
// collection's listings and probes use them.
#pragma once

#include "platform/platform_calls.h"
#include "platform/wide_text.h"

namespace qel {

// True while the table's find functions, and the error they leave, are
// the platform's own. Only then may a listing or a probe of the Linux
// build read the folder itself, giving the same answers more quickly; a
// table whose find calls were replaced (a test that makes them fail, or
// records them) is called as it stands.
inline bool FindCallsAreTheSystems() {
  const platform::Calls& system = platform::systemCalls();
  return platform::api.FindFirstFileW == system.FindFirstFileW &&
         platform::api.FindNextFileW == system.FindNextFileW &&
         platform::api.FindClose == system.FindClose &&
         platform::api.GetLastError == system.GetLastError;
}

// Fills `existing` with the find record of what is at `path`, through the
// table: ERROR_SUCCESS, or the error of the failed find; ERROR_FILE_NOT_FOUND
// for one that left none, which found nothing all the same.
inline DWORD FindThroughTable(const WString& path, WIN32_FIND_DATAW& existing) {
  const HANDLE found = platform::api.FindFirstFileW(path.c_str(), &existing);
  if (found == INVALID_HANDLE_VALUE) {
    const DWORD error = platform::api.GetLastError();
    return error != ERROR_SUCCESS ? error : ERROR_FILE_NOT_FOUND;
  }
  platform::api.FindClose(found);
  return ERROR_SUCCESS;
}

}  // namespace qel
