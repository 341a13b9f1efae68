// IFileSystem over the machine's own find functions: on Windows the
// system's (file_system_local_win32.cpp); on Linux, for listings read
// ahead, the folder itself (file_system_local_posix.cpp).
#pragma once

#include "enumeration/file_system.h"

namespace qel {

class CFileSystemLocal : public IFileSystem {
 public:
  int IsInvalidHandle(const HANDLE* handle) override;
  HANDLE FindFirst(const WCHAR* pattern, WIN32_FIND_DATAW* findData) override;
  BOOL FindNext(HANDLE handle, WIN32_FIND_DATAW* findData) override;
  BOOL FindClose(HANDLE handle) override;
  WString GetSeparator() override;
  DWORD GetLastFindError() override;
  // On Linux its listings make the probes ahead, and read the capture
  // dates ahead.
  void SetDestinationProbes(DestinationProbes* probes) override { probes_ = probes; }
  void SetCaptureDates(CaptureDates* dates) override { dates_ = dates; }

 private:
  DestinationProbes* probes_ = nullptr;
  CaptureDates* dates_ = nullptr;
};

}  // namespace qel
