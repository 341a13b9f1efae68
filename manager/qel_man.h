// The manager object that hosts reach through IQelMan.
#pragma once

#include "enumeration/correct_file.h"
#include "qelman.h"

namespace qel {

class CQelMan final : public IQelMan {
 public:
  // A new manager, or null when memory ran out.
  static CQelMan* Create();

  void* QEL_THISCALL DeletingDestructor(unsigned int flags) override;
  void QEL_THISCALL Release() override;
  bool QEL_THISCALL OpenFolder(const QelChar* folderPath) override;
  QelTransferResult QEL_THISCALL Transfer(void* ownerWindow, const TransferOptions* options,
                                          const QelChar* source, const QelChar* destination,
                                          bool* anyAborted) override;
  QelTransferResult QEL_THISCALL GetLastResult() override;

  // How later transfers file the card's files; null for TransferOptions
  // alone. QEL_RESULT_INVALID_ARGUMENTS, changing nothing, for a request
  // this library cannot carry out.
  QelTransferResult SetTransferExtras(const QelTransferExtras* extras);

  // Refers into the manager, so it must not be used once the manager is destroyed.
  const CCorrectFile& collector() const { return collector_; }

 private:
  // Private together with the destructor: managers come from Create and end through
  // DeletingDestructor or Release, not by a plain delete.
  CQelMan() = default;
  ~CQelMan() = default;

  QelTransferResult RunTransfer(HWND ownerWindow, const TransferOptions& options,
                                const WCHAR* hostSource, const WCHAR* hostDestination,
                                bool* anyAborted);

  QelTransferResult lastResult_ = QEL_RESULT_OK;
  QelTransferExtras extras_{sizeof(QelTransferExtras), QEL_DATE_MODIFIED, QEL_FOLDER_NAMES_LOCALE,
                            QEL_SIDECARS_APART};
  // A host that set extras knows this library's later type bits too.
  bool extrasSet_ = false;
  CCorrectFile collector_;
};

}  // namespace qel
