/*
 * Carries out the tool's file operations through POSIX calls, turning library text into UTF-8 on
 * the way in and back on the way out. Failures come back as false, an empty text or, in
 * AbsolutePath, the path unchanged. PathExists looks at a link itself, while SameFolder and
 * IsFolder follow it.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "files.h"

namespace qelcopy {

namespace {

// Owns one descriptor and closes it on every return path. It cannot be copied, as two owners would
// close the same number twice; a negative value from a failed open is held but not closed.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

bool WriteAll(int fd, const void* data, std::size_t size) {
  const char* next = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t written = write(fd, next, size);
    // Zero also ends the loop, which would otherwise make no progress.
    if (written <= 0) return false;
    next += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace

Text JoinPath(const Text& folder, std::string_view relative) {
  Text path = folder;
  // "/" and "a/b" give "/a/b" without a doubled separator; an empty folder gives "/a/b" too.
  if (path.empty() || path.back() != kSeparator) path += kSeparator;
  return path + Ascii(relative);
}

Text AbsolutePath(const Text& path) {
  // Nothing is resolved: "." and ".." parts and links stay in the result.
  if (!path.empty() && path[0] == u'/') return path;
  std::vector<char> folder(4096);
  if (getcwd(folder.data(), folder.size()) == nullptr) return path;
  return FromUtf8(folder.data()) + kSeparator + path;
}

bool PathExists(const Text& path) { return PathExists(ToUtf8(path).c_str()); }

bool PathExists(const char* path) {
  struct stat status;
  // lstat, so a link whose target is gone still counts as existing.
  return lstat(path, &status) == 0;
}

bool SameFolder(const Text& a, const Text& b) {
  struct stat first;
  struct stat second;
  // Device and inode together identify a folder; checking the type of one is enough, since equal
  // numbers mean the same object.
  return stat(ToUtf8(a).c_str(), &first) == 0 && stat(ToUtf8(b).c_str(), &second) == 0 &&
         S_ISDIR(first.st_mode) && first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

Text ParentOf(const Text& path) {
  const std::size_t slash = path.find_last_of(kSeparator);
  // "/a/b" gives "/a", but "/a" gives an empty text, not "/".
  if (slash == Text::npos || slash == 0) return {};
  return path.substr(0, slash);
}

bool IsFolder(const Text& path) {
  struct stat status;
  return stat(ToUtf8(path).c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool MakeFolder(const Text& path) {
  const std::string posixPath = ToUtf8(path);
  // When mkdir fails, an existing folder, or a link to one, still counts as success; a plain file
  // of that name does not.
  return mkdir(posixPath.c_str(), 0755) == 0 || IsFolder(path);
}

bool WriteNewFile(const Text& path, const void* data, std::size_t size, std::time_t lastWrite) {
  const Fd file(open(ToUtf8(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
  if (file.get() < 0 || !WriteAll(file.get(), data, size)) return false;
  // Set after the writing, which would move the time again; UTIME_OMIT leaves the access time
  // alone.
  const struct timespec times[2] = {{0, UTIME_OMIT}, {lastWrite, 0}};
  return futimens(file.get(), times) == 0;
}

bool RemoveFile(const Text& path) { return unlink(ToUtf8(path).c_str()) == 0; }

bool RemoveEmptyFolder(const Text& path) { return rmdir(ToUtf8(path).c_str()) == 0; }

Text MakeFreshTempFolder(std::string_view prefix) {
  const char* temp = std::getenv("TMPDIR");
  const Text folder = FromUtf8(temp != nullptr && *temp != '\0' ? temp : "/tmp");
  std::string pattern = ToUtf8(JoinPath(folder, std::string(prefix) + "XXXXXX"));
  // mkdtemp replaces the X characters in place, so pattern holds the real name afterwards.
  if (mkdtemp(pattern.data()) == nullptr) return {};
  return FromUtf8(pattern);
}

bool ProgramOnPath(const char* name) {
  const char* path = std::getenv("PATH");
  std::string_view folders = path != nullptr ? path : "";
  while (true) {
    const std::size_t colon = folders.find(':');
    std::string folder(folders.substr(0, colon));
    // An empty entry, as in "/bin::/usr/bin", means the current folder; an unset PATH is treated
    // as one such entry.
    if (folder.empty()) folder = ".";
    if (access((folder + "/" + name).c_str(), X_OK) == 0) return true;
    // The last entry has no colon after it, so the search ends only once it has been tried.
    if (colon == std::string_view::npos) return false;
    folders.remove_prefix(colon + 1);
  }
}

}  // namespace qelcopy
