// On Windows the host's paths are the library's: nothing to map.
#include "platform/host_paths.h"

namespace qel::platform {

WString PathFromHost(const WCHAR* hostPath) { return WString(hostPath); }

WString PathToHost(const WString& path) { return path; }

}  // namespace qel::platform
