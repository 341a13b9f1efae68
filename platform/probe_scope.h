// A run of single-path finds made close together, as the collection's
// probes of existing destination files are.
//
// While a scope lives on its thread, the platform may keep what it learns
// of the folders of such finds for the finds that follow (on Linux, open
// folders: platform/posix/probe_folders.h); each scope starts afresh and
// lets go of all of it when it ends, so a folder replaced after a
// collection is never reached through what was kept of the old one. On
// Windows a scope does nothing.
#pragma once

#include <memory>

namespace qel::platform {

// What a scope keeps; each platform's own.
class ProbeFolders;

class ProbeScope {
 public:
  ProbeScope();
  ~ProbeScope();
  ProbeScope(const ProbeScope&) = delete;
  ProbeScope& operator=(const ProbeScope&) = delete;

 private:
  std::unique_ptr<ProbeFolders> folders_;
};

}  // namespace qel::platform
