// Placeholder until implemented.
#include "platform/posix/posix_calls.h"
namespace qel::posix {
// The error is the return value itself; the request is never read.
int SHFileOperationW(LPSHFILEOPSTRUCTW) { return static_cast<int>(ERROR_NOT_SUPPORTED); }
}
