/*
 * Routes chosen entries of the platform table to replacement functions that note their arguments
 * in the live recorder and answer from its fields. The replacements have plain system signatures
 * with no room for a context, so they reach the recorder through one file-wide pointer, set by the
 * constructor and cleared by the destructor. Nothing is redirected until a Record method runs, and
 * the recorder's override member puts the table back at the end. Answer fields are read at each
 * call, so a test may change them after installing a replacement.
 */
#include "support/recording_platform.h"

#include <algorithm>
#include <cstring>

namespace qel::test {

namespace {

// Null outside a recorder's lifetime. The replacements use it unchecked, and a second recorder
// would take it over from the first.
RecordingPlatform* active = nullptr;

BOOL WINAPI RecordedGetVolumeInformationW(LPCWSTR root, LPWSTR name, DWORD nameSize,
                                          DWORD* serial, DWORD* longestName, DWORD* flags,
                                          LPWSTR fileSystem, DWORD fileSystemSize) {
  active->volumeRoots.emplace_back(root ? root : WIDE("<null>"));
  // An unset silentRoot equals no text, so nothing matches then. The test precedes the
  // pass-through, so the silent root fails even when other queries reach the system.
  if (active->volumeRoots.back() == active->silentRoot) {
    SetPlatformError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (active->passThroughVolumeQueries) {
    return platform::systemCalls().GetVolumeInformationW(root, name, nameSize, serial, longestName,
                                                         flags, fileSystem, fileSystemSize);
  }
  if (!active->volumeAnswer) {
    SetPlatformError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  const WString& reported = active->fileSystemName;
  // The terminator needs room too: a name of 4 characters fits a buffer of 5 but not of 4. The
  // serial number, flags and other outputs keep whatever the caller put there.
  if (fileSystem != nullptr && reported.size() < fileSystemSize) {
    std::copy(reported.begin(), reported.end(), fileSystem);
    fileSystem[reported.size()] = 0;
  }
  return TRUE;
}

BOOL WINAPI CountedFileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* systemTime) {
  ++active->fileTimeToSystemTimeCalls;
  return platform::systemCalls().FileTimeToSystemTime(fileTime, systemTime);
}

BOOL WINAPI CountedFileTimeToLocalFileTime(const FILETIME* fileTime, FILETIME* localFileTime) {
  ++active->fileTimeToLocalFileTimeCalls;
  return platform::systemCalls().FileTimeToLocalFileTime(fileTime, localFileTime);
}

BOOL WINAPI CountedSystemTimeToTzSpecificLocalTime(const TIME_ZONE_INFORMATION* zone,
                                                   const SYSTEMTIME* universal, SYSTEMTIME* local) {
  ++active->zoneRuleConversions;
  return platform::systemCalls().SystemTimeToTzSpecificLocalTime(zone, universal, local);
}

#ifndef _WIN32
BOOL RecordedGetFatTimeOffset(LPCWSTR root, LONG* minutesEast) {
  active->fatOffsetRoots.emplace_back(root);
  *minutesEast = active->fatTimeOffset;
  return TRUE;
}
#endif



int WINAPI RecordedSHFileOperationW(LPSHFILEOPSTRUCTW op) {
  // The lists are copied because op's buffers belong to the caller and may be gone when the test
  // looks.
  active->copyRequests.push_back({op->hwnd, op->wFunc, op->fFlags, SplitDoubleNulList(op->pFrom),
                                  SplitDoubleNulList(op->pTo)});
  op->fAnyOperationsAborted = active->copyAborted ? TRUE : FALSE;
  return active->copyReturn;
}

HINSTANCE WINAPI RecordedShellExecuteW(HWND hwnd, LPCWSTR operation, LPCWSTR file,
                                       LPCWSTR parameters, LPCWSTR directory, int showCmd) {
  // Null parameters stay distinguishable from empty ones, and a null directory is kept as a flag;
  // a null operation or file is recorded as empty text.
  active->executeCalls.push_back({hwnd, operation ? operation : WIDE(""), file ? file : WIDE(""),
                                  parameters ? parameters : WIDE("<null>"), directory == nullptr,
                                  showCmd});
  return reinterpret_cast<HINSTANCE>(active->executeReturn);
}

UINT WINAPI RecordedGetTempFileNameW(LPCWSTR path, LPCWSTR, UINT, LPWSTR name) {
  active->probeFolders.emplace_back(path);
  // Zero is this call's failure value. On success no file is made and the name is left empty.
  if (!active->probeSucceeds) return 0;
  name[0] = 0;
  return 1;
}

BOOL WINAPI IgnoredDeleteFileW(LPCWSTR) { return TRUE; }

}  // namespace

std::vector<WString> SplitDoubleNulList(const WCHAR* list) {
  std::vector<WString> entries;
  if (list == nullptr) return entries;
  // Each step passes an entry and its NUL; a NUL where an entry would start ends the list.
  // "a\0bc\0\0" yields "a" at 0 and "bc" at 2, then stops at 5.
  for (const WCHAR* at = list; *at; at += WStringView(at).size() + 1) entries.emplace_back(at);
  return entries;
}

RecordingPlatform::RecordingPlatform() { active = this; }

RecordingPlatform::~RecordingPlatform() { active = nullptr; }

void RecordingPlatform::RecordVolumeQueries(bool answer) {
  volumeAnswer = answer;
  platform_->GetVolumeInformationW = RecordedGetVolumeInformationW;
}

void RecordingPlatform::RecordTimeConversions() {
  platform_->FileTimeToSystemTime = CountedFileTimeToSystemTime;
  platform_->FileTimeToLocalFileTime = CountedFileTimeToLocalFileTime;
  platform_->SystemTimeToTzSpecificLocalTime = CountedSystemTimeToTzSpecificLocalTime;
#ifndef _WIN32
  // Set directly, as platform_ gives access to the common table only; its destructor restores this
  // one as well.
  platform::linuxApi.GetFatTimeOffset = RecordedGetFatTimeOffset;
#endif
}

void RecordingPlatform::RecordShellCopy(int returnValue, bool aborted) {
  copyReturn = returnValue;
  copyAborted = aborted;
  platform_->SHFileOperationW = RecordedSHFileOperationW;
}

void RecordingPlatform::RecordShellExecute(std::intptr_t returnValue) {
  executeReturn = returnValue;
  platform_->ShellExecuteW = RecordedShellExecuteW;
}

void RecordingPlatform::RecordWriteProbe(bool succeeds) {
  probeSucceeds = succeeds;
  platform_->GetTempFileNameW = RecordedGetTempFileNameW;
  // The replaced probe creates no file, so the deletion that follows it must not reach the system.
  platform_->DeleteFileW = IgnoredDeleteFileW;
}

}  // namespace qel::test
