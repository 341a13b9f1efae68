// Windows: the system's find functions, through the call table.
#include "enumeration/file_system_local.h"
#include "platform/platform_calls.h"

namespace qel {

HANDLE CFileSystemLocal::FindFirst(const WCHAR* pattern, WIN32_FIND_DATAW* findData) {
  return platform::api.FindFirstFileW(pattern, findData);
}

BOOL CFileSystemLocal::FindNext(HANDLE handle, WIN32_FIND_DATAW* findData) {
  return platform::api.FindNextFileW(handle, findData);
}

BOOL CFileSystemLocal::FindClose(HANDLE handle) { return platform::api.FindClose(handle); }

}  // namespace qel
