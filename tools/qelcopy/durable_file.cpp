/*
 * Gets bytes onto the drive in a fixed order: the file's content is synced first, then the folder
 * that names it. CreateDurably writes under the final name, while ReplaceDurably writes a
 * temporary file and renames it, so the old file stays whole until the new one is complete.
 * Failures travel as errno values with 0 for success, so errno is read before another call can
 * change it.
 */
#include "durable_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace qelcopy {

namespace {

bool WriteAll(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = write(fd, bytes.data() + done, bytes.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return false;
    // A write of nothing sets no errno; without EIO the caller could return 0, which means
    // success.
    if (written == 0) {
      errno = EIO;
      return false;
    }
    done += static_cast<std::size_t>(written);
  }
  return true;
}

// Writes and syncs the file `path` made with `flags`. 0, or the errno.
int WriteSynced(const std::string& path, int flags, std::string_view bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0644);
  // Returns before the unlink below, so a file that O_EXCL refused to open is left alone.
  if (fd < 0) return errno;
  int failure = WriteAll(fd, bytes) && fsync(fd) == 0 ? 0 : errno;
  // A failed close counts only if nothing failed before it; the first error is the one reported.
  if (close(fd) != 0 && failure == 0) failure = errno;
  if (failure != 0) unlink(path.c_str());
  return failure;
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

int SyncFolder(const std::string& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  const int failure = fsync(fd) == 0 ? 0 : errno;
  close(fd);
  return failure;
}

int CreateDurably(const std::string& path, std::string_view bytes) {
  if (const int failure = WriteSynced(path, O_EXCL, bytes)) return failure;
  return SyncFolder(FolderOf(path));
}

int ReplaceDurably(const std::string& path, std::string_view bytes, bool& renamed) {
  renamed = false;
  // Hidden, and named for this process, so that two runs never share it.
  const std::string folder = FolderOf(path);
  // Without a slash, rfind gives npos and adding 1 wraps to 0, which takes the whole path as the
  // name.
  const std::string name = path.substr(path.rfind('/') + 1);
  // For "/a/list" in process 42 this is "/a/.list.42.tmp": the same folder, as rename cannot cross
  // file systems.
  const std::string temporary = folder + "/." + name + "." + std::to_string(getpid()) + ".tmp";
  if (const int failure = WriteSynced(temporary, O_TRUNC, bytes)) return failure;
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    const int failure = errno;
    unlink(temporary.c_str());
    return failure;
  }
  renamed = true;
  return SyncFolder(folder);
}

}  // namespace qelcopy
