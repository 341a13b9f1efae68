// ShellExecuteW for the one form the library uses: opening a folder in the
// desktop's file browser ("open", "explorer.exe", the folder).
//
// The browser is `xdg-open` found through PATH, given the folder as its one
// argument with no shell in between. It is started by a short-lived
// child, which the call waits for: the browser is left to the system
// (no zombie in the host) and the host waits for the start alone, never
// for the browser. Whether the folder exists is for the browser to say,
// as Explorer does. `hwnd`, `directory` and `showCmd` play no part.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/posix/kernel_calls.h"
#include "platform/posix/path_names.h"
#include "platform/posix/posix_calls.h"

namespace qel::posix {

namespace {

// Any value above 32 means the program started.
constexpr std::intptr_t kStarted = 42;
constexpr std::intptr_t kFileNotFound = 2;
constexpr std::intptr_t kAccessDenied = 5;
constexpr std::intptr_t kOutOfMemory = 8;

HINSTANCE Result(std::intptr_t value) { return reinterpret_cast<HINSTANCE>(value); }

bool EqualsAsciiNoCase(LPCWSTR text, std::u16string_view expected) {
  if (text == nullptr) return false;
  const std::u16string_view actual(text);
  if (actual.size() != expected.size()) return false;
  for (std::size_t i = 0; i < actual.size(); ++i) {
    const char16_t c = actual[i] >= u'A' && actual[i] <= u'Z' ? actual[i] - u'A' + u'a' : actual[i];
    if (c != expected[i]) return false;
  }
  return true;
}

// The folder that `parameters` names. Windows hands Explorer a command
// line, so one pair of quotes around it is not part of the name (no
// library name holds '"'). No folder at all is the current one, as an
// empty relative path is. A relative folder is written as "./folder", so
// that no text a host passes (a URL, "--help") makes xdg-open do anything
// but open that folder.
bool FolderToOpen(LPCWSTR parameters, std::string& folder) {
  std::u16string_view text = parameters ? parameters : u"";
  if (text.size() >= 2 && text.front() == u'"' && text.back() == u'"') {
    text = text.substr(1, text.size() - 2);
  }
  if (!PathToPosix(text, folder)) return false;
  if (folder.empty()) {
    folder = ".";
  } else if (folder.front() != '/') {
    folder.insert(0, "./");
  }
  return true;
}

std::intptr_t ResultFromErrno(int error) {
  switch (error) {
    case ENOENT: case ENOTDIR: return kFileNotFound;
    case EACCES: case EPERM: return kAccessDenied;
    case ENOMEM: case EAGAIN: return kOutOfMemory;
    default: return SE_ERR_NOASSOC;
  }
}

// The program starts with no signal blocked or ignored, whatever the
// host did with its own.
class CleanSignals {
 public:
  CleanSignals() {
    posix_spawnattr_init(&attributes_);
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes_, &none);
    posix_spawnattr_setsigdefault(&attributes_, &all);
    posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  ~CleanSignals() { posix_spawnattr_destroy(&attributes_); }
  CleanSignals(const CleanSignals&) = delete;
  CleanSignals& operator=(const CleanSignals&) = delete;

  const posix_spawnattr_t* get() const { return &attributes_; }

 private:
  posix_spawnattr_t attributes_;
};

// Starts `argv` from a child that ends as soon as the program has started,
// so the program outlives it and belongs to the system. The child's exit
// status is posix_spawnp's error number.
std::intptr_t StartDetached(char* const argv[]) {
  const CleanSignals signals;
  const pid_t child = kernel.fork();
  if (child < 0) return ResultFromErrno(errno);
  if (child == 0) {
    pid_t program;
    _exit(posix_spawnp(&program, argv[0], nullptr, signals.get(), argv, environ));
  }
  int status = 0;
  while (kernel.waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return ResultFromErrno(errno);
  }
  if (!WIFEXITED(status)) return SE_ERR_NOASSOC;
  return WEXITSTATUS(status) == 0 ? kStarted : ResultFromErrno(WEXITSTATUS(status));
}

}  // namespace

HINSTANCE ShellExecuteW(HWND, LPCWSTR operation, LPCWSTR file, LPCWSTR parameters, LPCWSTR, int) {
  if (!EqualsAsciiNoCase(operation, u"open") || !EqualsAsciiNoCase(file, u"explorer.exe")) {
    return Result(SE_ERR_NOASSOC);
  }
  std::string folder;
  if (!FolderToOpen(parameters, folder)) return Result(kFileNotFound);
  // Everything the child needs exists before it does: it allocates nothing.
  char program[] = "xdg-open";
  char* const argv[] = {program, folder.data(), nullptr};
  return Result(StartDetached(argv));
}

}  // namespace qel::posix
