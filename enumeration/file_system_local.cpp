/*
 * Passes the find calls on to platform::api and returns their results unchanged. The reason for a
 * failed find has to be fetched with GetLastFindError before another platform call can replace it.
 */
#include "enumeration/file_system_local.h"

#include "platform/platform_calls.h"

namespace qel {

int CFileSystemLocal::IsInvalidHandle(const HANDLE* handle) {
  return *handle == INVALID_HANDLE_VALUE ? 1 : 0;
}

HANDLE CFileSystemLocal::FindFirst(const WCHAR* pattern, WIN32_FIND_DATAW* findData) {
  return platform::api.FindFirstFileW(pattern, findData);
}

BOOL CFileSystemLocal::FindNext(HANDLE handle, WIN32_FIND_DATAW* findData) {
  return platform::api.FindNextFileW(handle, findData);
}

BOOL CFileSystemLocal::FindClose(HANDLE handle) { return platform::api.FindClose(handle); }

WString CFileSystemLocal::GetSeparator() { return WString(WIDE("\\")); }

DWORD CFileSystemLocal::GetLastFindError() { return platform::api.GetLastError(); }

}  // namespace qel
