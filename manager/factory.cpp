// The library's factory, the export every host calls first.
#include "manager/qel_man.h"

extern "C" QEL_API IQelMan* QEL_CDECL CreateQelManClass(void) { return qel::CQelMan::Create(); }
