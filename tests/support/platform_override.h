// Swapping platform calls in tests.
#pragma once

#include "platform/platform_calls.h"
#ifndef _WIN32
#include "platform/posix/linux_calls.h"
#include "platform/posix/posix_calls.h"
#endif

namespace qel::test {

// Restores the whole platform table (on Linux the Linux-only one too) when
// the scope ends, so a test can set any entry of qel::platform::api freely.
class PlatformOverride {
 public:
  PlatformOverride() : saved_(platform::api) {}
  PlatformOverride(const PlatformOverride&) = delete;
  PlatformOverride& operator=(const PlatformOverride&) = delete;
  ~PlatformOverride() {
    platform::api = saved_;
#ifndef _WIN32
    platform::linuxApi = savedLinux_;
#endif
  }

  platform::Calls* operator->() { return &platform::api; }

 private:
  platform::Calls saved_;
#ifndef _WIN32
  platform::LinuxCalls savedLinux_ = platform::linuxApi;
#endif
};

// Sets the error that the platform's GetLastError answers next, as a
// replaced call that fails must.
inline void SetPlatformError(DWORD error) {
#ifdef _WIN32
  ::SetLastError(error);
#else
  posix::SetLastError(error);
#endif
}

}  // namespace qel::test
