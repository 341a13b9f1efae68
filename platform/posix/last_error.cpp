// The thread's last Win32 error code.
#include "platform/posix/initial_exec_tls.h"
#include "platform/posix/posix_calls.h"

namespace qel::posix {

namespace {
QEL_INITIAL_EXEC_TLS thread_local DWORD lastError = ERROR_SUCCESS;
}

DWORD GetLastError() { return lastError; }

void SetLastError(DWORD error) { lastError = error; }

}  // namespace qel::posix
