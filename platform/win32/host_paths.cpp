// On Windows the host's paths are the library's: nothing to map.
#include "platform/host_paths.h"

namespace qel::platform {

WString PathFromHost(const WCHAR* hostPath) { return WString(hostPath); }

}  // namespace qel::platform
