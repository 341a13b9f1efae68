// The Linux layer's calls that have no Win32 counterpart, in a table of
// their own beside `api` (platform_calls.h), which library code calls
// through and tests replace alike.
#pragma once

#include "platform/win32_headers.h"

namespace qel::platform {

struct LinuxCalls {
  // The minutes east of UTC by which the kernel's FAT or exFAT driver of
  // the volume holding `rootPathName` turned the card's wall-clock times
  // into UTC. Windows' own drivers use the zone offset in force now, which
  // FileTimeToLocalFileTime undoes.
  BOOL (*GetFatTimeOffset)(LPCWSTR rootPathName, LONG* minutesEast);
  // The step, in 100 ns ticks, in which the file system of the folder
  // `folderPath` keeps last-write times. Windows names its FAT family,
  // whose steps are known, in its volume information.
  BOOL (*GetFileTimeGranularity)(LPCWSTR folderPath, ULONGLONG* ticks);
};

// The table the library calls through. Starts as linuxSystemCalls().
extern LinuxCalls linuxApi;

// The layer's own functions, for restoring `linuxApi` after a test.
const LinuxCalls& linuxSystemCalls();

}  // namespace qel::platform
