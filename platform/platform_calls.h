// The library's only road to the operating system.
//
// Every Win32 call the library makes goes through the table `api`. On
// Windows its entries are the system's own functions; on Linux they are the
// platform layer's implementations over POSIX (platform/posix). Tests
// replace single entries to make a call fail, answer with a chosen value or
// record what it was passed; library code never names a system function
// directly. The table is internal: it is not exported from the DLL.
#pragma once

#include "platform/win32_headers.h"

namespace qel::platform {

struct Calls {
  // Folder listing and probing.
  HANDLE(WINAPI* FindFirstFileW)(LPCWSTR fileName, LPWIN32_FIND_DATAW findData);
  BOOL(WINAPI* FindNextFileW)(HANDLE find, LPWIN32_FIND_DATAW findData);
  BOOL(WINAPI* FindClose)(HANDLE find);

  // Volumes, folders and files.
  BOOL(WINAPI* GetVolumeInformationW)(LPCWSTR rootPathName, LPWSTR volumeNameBuffer,
                                      DWORD volumeNameSize, DWORD* volumeSerialNumber,
                                      DWORD* maximumComponentLength, DWORD* fileSystemFlags,
                                      LPWSTR fileSystemNameBuffer, DWORD fileSystemNameSize);
  UINT(WINAPI* GetTempFileNameW)(LPCWSTR pathName, LPCWSTR prefixString, UINT unique,
                                 LPWSTR tempFileName);
  BOOL(WINAPI* DeleteFileW)(LPCWSTR fileName);
  BOOL(WINAPI* CreateDirectoryW)(LPCWSTR pathName, LPSECURITY_ATTRIBUTES securityAttributes);
  // The error of the call before, where its answer alone cannot tell.
  DWORD(WINAPI* GetLastError)();

  // Text.
  int(WINAPI* LCMapStringW)(LCID locale, DWORD mapFlags, LPCWSTR source, int sourceCount,
                            LPWSTR destination, int destinationCount);

  // Locale, clock and calendar.
  int(WINAPI* GetLocaleInfoW)(LCID locale, LCTYPE type, LPWSTR data, int dataSize);
  int(WINAPI* GetDateFormatW)(LCID locale, DWORD flags, const SYSTEMTIME* date,
                              LPCWSTR format, LPWSTR dateStr, int dateSize);
  void(WINAPI* GetLocalTime)(SYSTEMTIME* systemTime);
  BOOL(WINAPI* FileTimeToSystemTime)(const FILETIME* fileTime, SYSTEMTIME* systemTime);
  BOOL(WINAPI* FileTimeToLocalFileTime)(const FILETIME* fileTime, FILETIME* localFileTime);
  BOOL(WINAPI* SystemTimeToTzSpecificLocalTime)(const TIME_ZONE_INFORMATION* timeZone,
                                                const SYSTEMTIME* universalTime,
                                                SYSTEMTIME* localTime);
  BOOL(WINAPI* SystemTimeToFileTime)(const SYSTEMTIME* systemTime, FILETIME* fileTime);

  // Shell.
  int(WINAPI* SHFileOperationW)(LPSHFILEOPSTRUCTW fileOp);
  HINSTANCE(WINAPI* ShellExecuteW)(HWND hwnd, LPCWSTR operation, LPCWSTR file,
                                   LPCWSTR parameters, LPCWSTR directory, int showCmd);

  // Reading a card file's first bytes, for the date it was taken.
  HANDLE(WINAPI* CreateFileW)(LPCWSTR fileName, DWORD desiredAccess, DWORD shareMode,
                              LPSECURITY_ATTRIBUTES securityAttributes, DWORD creationDisposition,
                              DWORD flagsAndAttributes, HANDLE templateFile);
  BOOL(WINAPI* ReadFile)(HANDLE file, LPVOID buffer, DWORD bytesToRead, DWORD* bytesRead,
                         LPOVERLAPPED overlapped);
  BOOL(WINAPI* CloseHandle)(HANDLE object);
};

// The table the library calls through. Starts as systemCalls().
extern Calls api;

// The platform's own functions, for restoring `api` after a test.
const Calls& systemCalls();

}  // namespace qel::platform
