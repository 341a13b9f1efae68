// Placeholder until implemented.
#include "platform/posix/posix_calls.h"
namespace qel::posix {
BOOL GetVolumeInformationW(LPCWSTR, LPWSTR, DWORD, DWORD*, DWORD*, DWORD*, LPWSTR, DWORD) { SetLastError(ERROR_NOT_SUPPORTED); return FALSE; }
UINT GetTempFileNameW(LPCWSTR, LPCWSTR, UINT, LPWSTR) { SetLastError(ERROR_NOT_SUPPORTED); return 0; }
BOOL DeleteFileW(LPCWSTR) { SetLastError(ERROR_NOT_SUPPORTED); return FALSE; }
BOOL MakeSureDirectoryPathExists(LPCSTR) { SetLastError(ERROR_NOT_SUPPORTED); return FALSE; }
}
