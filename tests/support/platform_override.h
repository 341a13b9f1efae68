// Swapping platform calls in tests.
#pragma once

#include "platform/platform_calls.h"

namespace qel::test {

// Restores the whole platform table when the scope ends, so a test can set
// any entry of qel::platform::api freely.
class PlatformOverride {
 public:
  PlatformOverride() : saved_(platform::api) {}
  PlatformOverride(const PlatformOverride&) = delete;
  PlatformOverride& operator=(const PlatformOverride&) = delete;
  ~PlatformOverride() { platform::api = saved_; }

  platform::Calls* operator->() { return &platform::api; }

 private:
  platform::Calls saved_;
};

}  // namespace qel::test
