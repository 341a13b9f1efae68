/*
 * Answers stat lookups relative to folder descriptors that stay open while a scope lives. Scopes
 * nest per thread: a new one becomes the current one and, when destroyed, hands back to the one
 * before, so they must end in reverse order on the thread that made them. Stat gets the folder
 * from FolderOf, then looks the name up from its descriptor.
 */
#include "platform/probe_scope.h"

#include <fcntl.h>

#include <cerrno>

#include "platform/posix/kernel_calls.h"
#include "platform/posix/path_names.h"
#include "platform/posix/probe_folders.h"
#include "platform/posix/posix_calls.h"
#include "platform/posix/win32_errors.h"
#include "platform/wide_text.h"

namespace qel::platform {

namespace {

// Descriptors a scope holds at most; past it, it starts over. Day folders
// of one card folder are few, but the host's own descriptors count too.
constexpr std::size_t kMaxOpenFolders = 64;

thread_local ProbeFolders* innermostScope = nullptr;

}  // namespace

ProbeScope::ProbeScope() : folders_(std::make_unique<ProbeFolders>()) {}

ProbeScope::~ProbeScope() = default;

ProbeFolders::ProbeFolders() : outer_(innermostScope) { innermostScope = this; }

ProbeFolders::~ProbeFolders() {
  CloseAll();
  innermostScope = outer_;
}

ProbeFolders* ProbeFolders::Current() { return innermostScope; }

// recent_ holds pointers into folders_, so both are emptied together.
void ProbeFolders::CloseAll() {
  for (const auto& [text, folder] : folders_) {
    if (folder.descriptor >= 0) posix::kernel.close(folder.descriptor);
  }
  folders_.clear();
  recent_.Clear();
}

const ProbeFolders::Folder& ProbeFolders::FolderOf(std::u16string_view folder) {
  if (const Folder* const* known = recent_.Find(folder)) return **known;
  auto found = folders_.find(std::u16string(folder));
  if (found == folders_.end()) {
    // Folders that failed to open count too: the 65th distinct text drops the 64 before it. Done
    // ahead of the insertion, so the new entry survives.
    if (folders_.size() == kMaxOpenFolders) CloseAll();
    // This error stays when the text names no Linux path. Failures are kept as well: later lookups
    // get the same error without another open.
    Folder opened{-1, ERROR_INVALID_NAME};
    std::string path;
    if (posix::PathToPosix(folder, path)) {
      opened.descriptor = posix::Uninterrupted(posix::kernel.openat, AT_FDCWD, path.c_str(),
                                               O_PATH | O_DIRECTORY | O_CLOEXEC, mode_t{0});
      opened.openError = opened.descriptor < 0
                             ? posix::Win32ErrorFromErrno(errno, ERROR_FILE_NOT_FOUND)
                             : ERROR_SUCCESS;
    }
    found = folders_.emplace(std::u16string(folder), opened).first;
  }
  recent_.Add(found->first, &found->second);
  return found->second;
}

DWORD ProbeFolders::Stat(std::u16string_view folder, const std::string& name, struct stat& status) {
  const Folder& opened = FolderOf(folder);
  if (opened.descriptor < 0) return opened.openError;
  if (posix::Uninterrupted(posix::kernel.fstatat, opened.descriptor, name.c_str(), &status, 0) !=
      0) {
    return posix::Win32ErrorFromErrno(errno, ERROR_FILE_NOT_FOUND);
  }
  return ERROR_SUCCESS;
}

}  // namespace qel::platform
