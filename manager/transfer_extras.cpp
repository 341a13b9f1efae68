// The export that sets a manager's transfer extras.
#include "manager/qel_man.h"

extern "C" QEL_API QelTransferResult QEL_CDECL QelSetTransferExtras(IQelMan* manager,
                                                                    const QelTransferExtras* extras) {
  if (manager == nullptr) return QEL_RESULT_INVALID_ARGUMENTS;
  // Every IQelMan this library hands out is a CQelMan.
  return static_cast<qel::CQelMan*>(manager)->SetTransferExtras(extras);
}
