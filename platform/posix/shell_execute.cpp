// Placeholder until implemented.
#include "platform/posix/posix_calls.h"
namespace qel::posix {
HINSTANCE ShellExecuteW(HWND, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR, int) { return reinterpret_cast<HINSTANCE>(SE_ERR_NOASSOC); }
}
