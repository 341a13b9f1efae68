// Folder listing as the walk sees it: the Win32 find functions, one for one.
#pragma once

#include "platform/wide_text.h"

namespace qel {

class CaptureDates;
class DestinationProbes;

class IFileSystem {
 public:
  virtual ~IFileSystem() = default;
  // 1 when `*handle` is the failed-search value (all bits set), else 0.
  virtual int IsInvalidHandle(const HANDLE* handle) = 0;
  // Lists the folder `pattern` names as "<folder>/*", the walk's only form.
  virtual HANDLE FindFirst(const WCHAR* pattern, WIN32_FIND_DATAW* findData) = 0;
  virtual BOOL FindNext(HANDLE handle, WIN32_FIND_DATAW* findData) = 0;
  virtual BOOL FindClose(HANDLE handle) = 0;
  // Used only by a test; part of the interface.
  virtual WString GetSeparator() = 0;
  // Why the FindFirst or FindNext just before failed or ended the listing:
  // ERROR_NO_MORE_FILES at its true end.
  virtual DWORD GetLastFindError() = 0;
  // The probes of a collection that looks up each listed file's
  // destination as it walks, from the listings that follow on; null once
  // it is done. A file system may make them ahead as it lists
  // (destination_probes.h); by default it has no part in them.
  virtual void SetDestinationProbes(DestinationProbes* /*probes*/) {}
  // The capture dates of a collection that files by the date each file
  // was taken, from the listings that follow on; null once it is done. A
  // file system may read them ahead as it lists; by default it does not.
  virtual void SetCaptureDates(CaptureDates* /*dates*/) {}
};

}  // namespace qel
