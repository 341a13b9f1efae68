// Placeholder until implemented.
#include "platform/posix/posix_calls.h"
namespace qel::posix {
void GetLocalTime(SYSTEMTIME* t) { *t = SYSTEMTIME{}; }
BOOL FileTimeToSystemTime(const FILETIME*, SYSTEMTIME*) { SetLastError(ERROR_NOT_SUPPORTED); return FALSE; }
BOOL SystemTimeToTzSpecificLocalTime(const TIME_ZONE_INFORMATION*, const SYSTEMTIME*, SYSTEMTIME*) { SetLastError(ERROR_NOT_SUPPORTED); return FALSE; }
}
