// Loading the library as any host does: qelman.dll from the program's own
// folder on Windows; libqelman.so.<major> on Linux, from the program's own folder
// first and then along the normal search.
#pragma once

#include <memory>
#include <string>

#include "qelman.h"

namespace qelcopy {

struct ReleaseManager {
  void operator()(IQelMan* manager) const { manager->Release(); }
};
using ManagerPtr = std::unique_ptr<IQelMan, ReleaseManager>;

class QelLibrary {
 public:
  QelLibrary() = default;
  ~QelLibrary();
  QelLibrary(const QelLibrary&) = delete;
  QelLibrary& operator=(const QelLibrary&) = delete;

  // False with `error` set when the library or one of its exports is
  // missing.
  bool Load(std::string& error);

  // A new manager; null when the library ran out of memory. The library
  // must outlive it.
  ManagerPtr CreateManager() const { return ManagerPtr(create_()); }

  // How `manager`'s transfers file the card's files (capture dates, folder
  // names, sidecars). QEL_RESULT_OK, or why they were refused.
  QelTransferResult SetTransferExtras(IQelMan* manager, const QelTransferExtras& extras) const {
    return setTransferExtras_(manager, &extras);
  }

#ifndef _WIN32
  // Installs the copy engine's handlers for the coming transfers; null
  // removes them.
  void SetCopyHandlers(const QelCopyHandlers* handlers) const { setCopyHandlers_(handlers); }
  // Sets the copy engine's options (verification, backups) for the coming
  // transfers; null clears them. QEL_RESULT_OK, or why they were refused.
  QelTransferResult SetCopyOptions(const QelCopyOptions* options) const {
    return setCopyOptions_(options);
  }
  // Installs the drive progress handler where the library has one (older
  // ones do not); null removes it.
  void SetDriveProgressHandler(QelDriveProgressHandler handler, void* context) const {
    if (setDriveProgressHandler_ != nullptr) setDriveProgressHandler_(handler, context);
  }
#endif

 private:
  void* handle_ = nullptr;  // HMODULE on Windows
  CreateQelManClassFn create_ = nullptr;
  QelSetTransferExtrasFn setTransferExtras_ = nullptr;
#ifndef _WIN32
  decltype(&QelSetCopyHandlers) setCopyHandlers_ = nullptr;
  decltype(&QelSetCopyOptions) setCopyOptions_ = nullptr;
  decltype(&QelSetDriveProgressHandler) setDriveProgressHandler_ = nullptr;  // may be missing
#endif
};

}  // namespace qelcopy
