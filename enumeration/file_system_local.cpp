/*
 * Holds the calls that need no listing; the last error must be read before another system call
 * replaces it.
 */
#include "enumeration/file_system_local.h"

#include "platform/platform_calls.h"

namespace qel {

int CFileSystemLocal::IsInvalidHandle(const HANDLE* handle) {
  return *handle == INVALID_HANDLE_VALUE ? 1 : 0;
}

WString CFileSystemLocal::GetSeparator() { return WString(WIDE("\\")); }

DWORD CFileSystemLocal::GetLastFindError() { return platform::api.GetLastError(); }

}  // namespace qel
