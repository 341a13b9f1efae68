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
// No Windows path limit applies: `tempFileName` holds the longest Linux
// path (platform::kLongestPath units).
UINT GetTempFileNameW(LPCWSTR pathName, LPCWSTR prefixString, UINT unique, LPWSTR tempFileName);
BOOL DeleteFileW(LPCWSTR fileName);
// Security attributes are not supported: pass null.
BOOL CreateDirectoryW(LPCWSTR pathName, LPSECURITY_ATTRIBUTES securityAttributes);
// Linux's own (platform/posix/fat_time_offset.h): the minutes east of UTC
// that the kernel's FAT or exFAT driver of the volume holding
// `rootPathName` took off its files' wall-clock times. Fails with
// ERROR_NOT_SUPPORTED on any other file system.
BOOL GetFatTimeOffset(LPCWSTR rootPathName, LONG* minutesEast);
// Linux's own (platform/posix/file_time_granularity.cpp): the step, in
// 100 ns ticks, in which the file system of `folderPath` keeps last-write
// times.
BOOL GetFileTimeGranularity(LPCWSTR folderPath, ULONGLONG* ticks);

// Only LCMAP_UPPERCASE, with the simple one-to-one case mapping of
// Unicode, as Windows compares file names; any locale maps alike.
int LCMapStringW(LCID locale, DWORD mapFlags, LPCWSTR source, int sourceCount,
                 LPWSTR destination, int destinationCount);

int GetLocaleInfoW(LCID locale, LCTYPE type, LPWSTR data, int dataSize);
int GetDateFormatW(LCID locale, DWORD flags, const SYSTEMTIME* date, LPCWSTR format,
                   LPWSTR dateStr, int dateSize);
void GetLocalTime(SYSTEMTIME* systemTime);
BOOL FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* systemTime);
// The day of week is not looked at; fails for a date or time out of range.
BOOL SystemTimeToFileTime(const SYSTEMTIME* systemTime, FILETIME* fileTime);
// The offset of the current zone in force now, applied to any time.
BOOL FileTimeToLocalFileTime(const FILETIME* fileTime, FILETIME* localFileTime);
// Only the current time zone (a null `timeZone`) is supported: the
// conversion uses the zone rules in force at `universalTime` itself.
BOOL SystemTimeToTzSpecificLocalTime(const TIME_ZONE_INFORMATION* timeZone,
                                     const SYSTEMTIME* universalTime, SYSTEMTIME* localTime);

// Reading a file's bytes (platform/posix/file_reads.cpp): only an existing
// file opened for reading, read at the offset an OVERLAPPED names.
HANDLE CreateFileW(LPCWSTR fileName, DWORD desiredAccess, DWORD shareMode,
                   LPSECURITY_ATTRIBUTES securityAttributes, DWORD creationDisposition,
                   DWORD flagsAndAttributes, HANDLE templateFile);
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, DWORD* bytesRead,
              LPOVERLAPPED overlapped);
BOOL CloseHandle(HANDLE object);

int SHFileOperationW(LPSHFILEOPSTRUCTW fileOp);
HINSTANCE ShellExecuteW(HWND hwnd, LPCWSTR operation, LPCWSTR file, LPCWSTR parameters,
                        LPCWSTR directory, int showCmd);

}  // namespace qel::posix
