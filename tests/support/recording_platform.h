// Platform fakes that record what the library passed, for tests.
#pragma once

#include <optional>
#include <vector>

#include "support/platform_override.h"
#include "platform/wide_text.h"

namespace qel::test {

struct ShellCopyRequest {
  HWND hwnd;
  UINT wFunc;
  FILEOP_FLAGS fFlags;
  std::vector<WString> sources;
  std::vector<WString> destinations;
};

struct ShellExecuteCall {
  HWND hwnd;
  WString operation;
  WString file;
  WString parameters;
  bool directoryIsNull;
  int showCmd;
};

// Records the calls below and answers as its fields say; everything else
// stays real. One may live at a time.
class RecordingPlatform {
 public:
  RecordingPlatform();
  ~RecordingPlatform();
  RecordingPlatform(const RecordingPlatform&) = delete;
  RecordingPlatform& operator=(const RecordingPlatform&) = delete;

  // Volume queries: roots asked, and whether they answer (or, with
  // `passThroughVolumeQueries`, what the platform answers); `silentRoot`
  // never does, and fails with ERROR_ACCESS_DENIED. One that answers
  // reports the file system `fileSystemName`.
  void RecordVolumeQueries(bool answer);
  std::vector<WString> volumeRoots;
  bool volumeAnswer = true;
  WString fileSystemName;
  bool passThroughVolumeQueries = false;
  std::optional<WString> silentRoot;

  // The shell copy: requests made, its return value and aborted report.
  void RecordShellCopy(int returnValue, bool aborted);
  std::vector<ShellCopyRequest> copyRequests;
  int copyReturn = 0;
  bool copyAborted = false;

  // ShellExecuteW: calls made and the value returned.
  void RecordShellExecute(std::intptr_t returnValue);
  std::vector<ShellExecuteCall> executeCalls;
  std::intptr_t executeReturn = 0;

  // The conversions of file times, counted and passed on to the platform.
  // On Linux the FAT driver's offset is asked too: the roots asked, and
  // the minutes it answers.
  void RecordTimeConversions();
  int fileTimeToSystemTimeCalls = 0;
  int fileTimeToLocalFileTimeCalls = 0;
  int zoneRuleConversions = 0;  // SystemTimeToTzSpecificLocalTime
  std::vector<WString> fatOffsetRoots;
  LONG fatTimeOffset = 0;

  // The write check's probe: folders asked for and whether it succeeds.
  void RecordWriteProbe(bool succeeds);
  std::vector<WString> probeFolders;
  bool probeSucceeds = true;

 private:
  PlatformOverride platform_;
};

// The entries of a double-NUL-terminated list; empty for null.
std::vector<WString> SplitDoubleNulList(const WCHAR* list);

}  // namespace qel::test
