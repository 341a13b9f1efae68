// Placeholder until implemented.
#include "platform/posix/posix_calls.h"
namespace qel::posix {
int WideCharToMultiByte(UINT, DWORD, LPCWSTR, int, LPSTR, int, LPCSTR, LPBOOL) { SetLastError(ERROR_NOT_SUPPORTED); return 0; }
}
