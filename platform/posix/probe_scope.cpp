#include "platform/probe_scope.h"

#include <fcntl.h>

#include <cerrno>

#include "platform/posix/kernel_calls.h"

namespace qel::platform {

namespace {

// Descriptors a scope holds at most; past it, it starts over. Day folders
// of one card folder are few, but the host's own descriptors count too.
constexpr std::size_t kMaxOpenFolders = 64;

thread_local ProbeScope* innermostScope = nullptr;

}  // namespace

ProbeScope::ProbeScope() : outer_(innermostScope) { innermostScope = this; }

ProbeScope::~ProbeScope() {
  CloseAll();
  innermostScope = outer_;
}

ProbeScope* ProbeScope::Current() { return innermostScope; }

void ProbeScope::CloseAll() {
  for (const auto& [path, folder] : folders_) {
    if (folder.descriptor >= 0) posix::kernel.close(folder.descriptor);
  }
  folders_.clear();
  lastPath_ = {};
  last_ = nullptr;
}

const ProbeScope::Folder& ProbeScope::FolderOf(std::string_view path) {
  if (last_ != nullptr && path == lastPath_) return *last_;
  auto found = folders_.find(std::string(path));
  if (found == folders_.end()) {
    if (folders_.size() == kMaxOpenFolders) CloseAll();
    const std::string key(path);
    const int descriptor = posix::Uninterrupted(posix::kernel.openat, AT_FDCWD, key.c_str(),
                                                O_PATH | O_DIRECTORY | O_CLOEXEC, mode_t{0});
    found = folders_.emplace(key, Folder{descriptor, descriptor < 0 ? errno : 0}).first;
  }
  lastPath_ = found->first;
  last_ = &found->second;
  return *last_;
}

int ProbeScope::Stat(const std::string& path, struct stat& status) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) {
    return posix::Uninterrupted(posix::kernel.fstatat, AT_FDCWD, path.c_str(), &status, 0);
  }
  // The folder of "/name" is "/" itself.
  const Folder& folder = FolderOf(std::string_view(path.data(), slash == 0 ? 1 : slash));
  if (folder.descriptor < 0) {
    errno = folder.openError;
    return -1;
  }
  return posix::Uninterrupted(posix::kernel.fstatat, folder.descriptor, path.c_str() + slash + 1,
                              &status, 0);
}

}  // namespace qel::platform
