// Placeholder until implemented.
#include "platform/posix/posix_calls.h"
namespace qel::posix {
int GetLocaleInfoW(LCID, LCTYPE, LPWSTR, int) { SetLastError(ERROR_NOT_SUPPORTED); return 0; }
int GetDateFormatW(LCID, DWORD, const SYSTEMTIME*, LPCWSTR, LPWSTR, int) { SetLastError(ERROR_NOT_SUPPORTED); return 0; }
}
