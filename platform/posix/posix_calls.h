// The Linux platform layer's implementations of the Win32 calls in the
// table of platform/platform_calls.h. Each follows the documented Win32
// behaviour for the ways the library calls it; where Linux has no such
// concept (drive letters, shares) the file that implements the call says
// what it answers instead.
#pragma once

#include <cstdint>

#include "platform/posix/win32_types.h"

namespace qel::posix {

// Thread's last error, as Win32 keeps it.
DWORD GetLastError();
void SetLastError(DWORD error);

HANDLE FindFirstFileW(LPCWSTR fileName, LPWIN32_FIND_DATAW findData);
BOOL FindNextFileW(HANDLE find, LPWIN32_FIND_DATAW findData);
BOOL FindClose(HANDLE find);

BOOL GetVolumeInformationW(LPCWSTR rootPathName, LPWSTR volumeNameBuffer, DWORD volumeNameSize,
                           DWORD* volumeSerialNumber, DWORD* maximumComponentLength,
                           DWORD* fileSystemFlags, LPWSTR fileSystemNameBuffer,
                           DWORD fileSystemNameSize);
UINT GetTempFileNameW(LPCWSTR pathName, LPCWSTR prefixString, UINT unique, LPWSTR tempFileName);
BOOL DeleteFileW(LPCWSTR fileName);
BOOL MakeSureDirectoryPathExists(LPCSTR dirPath);
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wideCharStr, int wideCharCount,
                        LPSTR multiByteStr, int multiByteCount, LPCSTR defaultChar,
                        LPBOOL usedDefaultChar);

int GetLocaleInfoW(LCID locale, LCTYPE type, LPWSTR data, int dataSize);
int GetDateFormatW(LCID locale, DWORD flags, const SYSTEMTIME* date, LPCWSTR format,
                   LPWSTR dateStr, int dateSize);
void GetLocalTime(SYSTEMTIME* systemTime);
BOOL FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* systemTime);
// Only the current time zone (a null `timeZone`) is supported: the
// conversion uses the zone rules in force at `universalTime` itself.
BOOL SystemTimeToTzSpecificLocalTime(const TIME_ZONE_INFORMATION* timeZone,
                                     const SYSTEMTIME* universalTime, SYSTEMTIME* localTime);

int SHFileOperationW(LPSHFILEOPSTRUCTW fileOp);
HINSTANCE ShellExecuteW(HWND hwnd, LPCWSTR operation, LPCWSTR file, LPCWSTR parameters,
                        LPCWSTR directory, int showCmd);

}  // namespace qel::posix
