// Win32 types and constants for the Linux build, laid out as on Windows.
//
// The library core is written against the Win32 API. On Linux the platform
// layer answers those calls itself, so the core sees the same names, the
// same record layouts and the same constants on both targets. Text is
// UTF-16 (char16_t) because wchar_t is 32 bits on Linux.
#pragma once

#include <cstdint>

#include "platform/known_copy_pair.h"

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using ULONGLONG = std::uint64_t;
using BOOL = std::int32_t;
using UINT = std::uint32_t;
using LONG = std::int32_t;
using WCHAR = char16_t;
using CHAR = char;
using LPCWSTR = const WCHAR*;
using LPWSTR = WCHAR*;
using LPCSTR = const char*;
using LPSTR = char*;
using LPBOOL = BOOL*;
using LPVOID = void*;
using HANDLE = void*;
using HWND = void*;
using HINSTANCE = void*;
using LCID = DWORD;
using LCTYPE = DWORD;
using FILEOP_FLAGS = WORD;

#define WINAPI

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(~std::uintptr_t{0});

constexpr DWORD MAX_PATH = 260;

struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};

struct SYSTEMTIME {
  WORD wYear;
  WORD wMonth;
  WORD wDayOfWeek;
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
};

struct WIN32_FIND_DATAW {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  WCHAR cFileName[MAX_PATH];
  WCHAR cAlternateFileName[14];
};
using LPWIN32_FIND_DATAW = WIN32_FIND_DATAW*;

static_assert(sizeof(WIN32_FIND_DATAW) == 592, "find record must match Windows");
static_assert(sizeof(SYSTEMTIME) == 16, "calendar record must match Windows");

struct SECURITY_ATTRIBUTES;
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

// As Windows lays it out; a synchronous read takes its offset from it.
struct OVERLAPPED {
  std::uintptr_t Internal;
  std::uintptr_t InternalHigh;
  DWORD Offset;
  DWORD OffsetHigh;
  HANDLE hEvent;
};
using LPOVERLAPPED = OVERLAPPED*;

struct TIME_ZONE_INFORMATION;
using LPTIME_ZONE_INFORMATION = TIME_ZONE_INFORMATION*;

struct SHFILEOPSTRUCTW {
  HWND hwnd;
  UINT wFunc;
  LPCWSTR pFrom;
  LPCWSTR pTo;
  FILEOP_FLAGS fFlags;
  BOOL fAnyOperationsAborted;
  LPVOID hNameMappings;
  LPCWSTR lpszProgressTitle;
  // Linux only, past the Windows fields: each pair as the library knew it,
  // in list order, so that the copy neither looks at every source again
  // for its plan and progress totals nor scans the lists for the end of
  // every path. Null: the copy splits the lists and learns each size from
  // the file itself.
  const KnownCopyPair* knownPairs = nullptr;
};
using LPSHFILEOPSTRUCTW = SHFILEOPSTRUCTW*;

constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x1;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;

constexpr DWORD GENERIC_READ = 0x80000000;
constexpr DWORD FILE_SHARE_READ = 0x1;
constexpr DWORD OPEN_EXISTING = 3;

constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
constexpr LCTYPE LOCALE_NOUSEROVERRIDE = 0x80000000;
constexpr LCTYPE LOCALE_SSHORTDATE = 0x1F;

constexpr LCID LOCALE_INVARIANT = 0x007F;
constexpr DWORD LCMAP_UPPERCASE = 0x200;

constexpr UINT FO_COPY = 2;
constexpr FILEOP_FLAGS FOF_MULTIDESTFILES = 0x1;
constexpr FILEOP_FLAGS FOF_NOCONFIRMATION = 0x10;
constexpr FILEOP_FLAGS FOF_ALLOWUNDO = 0x40;
constexpr FILEOP_FLAGS FOF_NOCONFIRMMKDIR = 0x200;
constexpr FILEOP_FLAGS FOF_NO_CONNECTED_ELEMENTS = 0x2000;

constexpr int SW_SHOW = 5;

// GetVolumeInformationW: the file system tells names apart by case.
constexpr DWORD FILE_CASE_SENSITIVE_SEARCH = 0x1;

constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_WRITE_PROTECT = 19;
constexpr DWORD ERROR_WRITE_FAULT = 29;
constexpr DWORD ERROR_READ_FAULT = 30;
constexpr DWORD ERROR_SHARING_VIOLATION = 32;
constexpr DWORD ERROR_HANDLE_EOF = 38;
constexpr DWORD ERROR_HANDLE_DISK_FULL = 39;
constexpr DWORD ERROR_NOT_SUPPORTED = 50;
constexpr DWORD ERROR_FILE_EXISTS = 80;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_DISK_FULL = 112;
constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
constexpr DWORD ERROR_INVALID_NAME = 123;
constexpr DWORD ERROR_INVALID_FLAGS = 1004;
constexpr DWORD ERROR_NO_MORE_FILES = 18;
constexpr DWORD ERROR_ALREADY_EXISTS = 183;
constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;
constexpr DWORD ERROR_DIRECTORY = 267;
constexpr DWORD ERROR_CANCELLED = 1223;
constexpr DWORD ERROR_GEN_FAILURE = 31;

// ShellExecute's own error values (at most 32).
constexpr std::intptr_t SE_ERR_NOASSOC = 31;
