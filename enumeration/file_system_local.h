// IFileSystem over the machine's own find functions.
#pragma once

#include "enumeration/file_system.h"

namespace qel {

// Keeps no state of its own: a search lives in the HANDLE from FindFirst, which the caller hands
// to FindNext and finally to FindClose.
class CFileSystemLocal : public IFileSystem {
 public:
  int IsInvalidHandle(const HANDLE* handle) override;
  HANDLE FindFirst(const WCHAR* pattern, WIN32_FIND_DATAW* findData) override;
  BOOL FindNext(HANDLE handle, WIN32_FIND_DATAW* findData) override;
  BOOL FindClose(HANDLE handle) override;
  WString GetSeparator() override;
  DWORD GetLastFindError() override;
};

}  // namespace qel
