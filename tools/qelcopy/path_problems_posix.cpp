#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "path_problems.h"

namespace qelcopy {

namespace {

std::string ErrnoText(int error) { return std::strerror(error); }

std::string Parent(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Why no file can be made in the existing folder `folder`: the system's
// answer to making one (removed again at once).
std::string WhyNoFileIn(const std::string& folder) {
  std::string probe = folder + "/.qelcopy-probe-XXXXXX";
  const int file = mkstemp(probe.data());
  if (file < 0) return ErrnoText(errno);
  close(file);
  unlink(probe.c_str());
  return {};
}

struct WinErrno {
  std::uint32_t win32;
  int error;
};

// The copy engine's codes, back to the errno they stand for.
constexpr WinErrno kErrors[] = {
    {2, ENOENT},    // ERROR_FILE_NOT_FOUND
    {3, ENOENT},    // ERROR_PATH_NOT_FOUND
    {5, EACCES},    // ERROR_ACCESS_DENIED
    {8, ENOMEM},    // ERROR_NOT_ENOUGH_MEMORY
    {19, EROFS},    // ERROR_WRITE_PROTECT
    {32, EBUSY},    // ERROR_SHARING_VIOLATION
    {80, EEXIST},   // ERROR_FILE_EXISTS
    {112, ENOSPC},  // ERROR_DISK_FULL
    {183, EEXIST},  // ERROR_ALREADY_EXISTS
    {206, ENAMETOOLONG},  // ERROR_FILENAME_EXCED_RANGE
};

constexpr std::uint32_t kNotSupported = 50;
constexpr std::uint32_t kGeneralFailure = 31;
constexpr std::uint32_t kCancelled = 1223;
constexpr std::uint32_t kEndedEarly = 38;  // ERROR_HANDLE_EOF

// What a card entry that is not a regular file is.
std::string WhatItIs(const std::string& path) {
  struct stat status;
  if (path.empty() || lstat(path.c_str(), &status) != 0) return {};
  if (S_ISFIFO(status.st_mode)) return "is a FIFO, not a file";
  if (S_ISSOCK(status.st_mode)) return "is a socket, not a file";
  if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode)) return "is a device, not a file";
  if (S_ISDIR(status.st_mode)) return "is a folder, not a file";
  if (S_ISLNK(status.st_mode)) return "is a symbolic link, not a file";
  return {};
}

}  // namespace

std::string WhyUnreadable(const Text& folder) {
  const std::string path = ToUtf8(folder);
  struct stat status;
  if (stat(path.c_str(), &status) != 0) return ErrnoText(errno);
  if (!S_ISDIR(status.st_mode)) return ErrnoText(ENOTDIR);
  DIR* listing = opendir(path.c_str());
  if (listing == nullptr) return ErrnoText(errno);
  closedir(listing);
  return {};
}

// Up from `folder` to the nearest part that exists, which must be a
// folder; then the system's answer to making the first missing folder
// there and a file in it (both removed again).
std::string WhyNotWritable(const Text& folder) {
  std::string missing;
  std::string path = ToUtf8(folder);
  struct stat status;
  while (stat(path.c_str(), &status) != 0) {
    if (errno != ENOENT) return ErrnoText(errno);
    missing = path;
    path = Parent(path);
  }
  if (!S_ISDIR(status.st_mode)) return ErrnoText(ENOTDIR);
  if (missing.empty()) return WhyNoFileIn(path);
  if (mkdir(missing.c_str(), 0700) != 0) return ErrnoText(errno);
  std::string why = WhyNoFileIn(missing);
  rmdir(missing.c_str());
  return why;
}

std::string WhyCopyFailed(std::uint32_t error, const std::string& source) {
  for (const WinErrno& known : kErrors) {
    if (known.win32 == error) return ErrnoText(known.error);
  }
  if (error == kNotSupported) {
    const std::string what = WhatItIs(source);
    return what.empty() ? "not a regular file" : what;
  }
  if (error == kCancelled) return "cancelled";
  if (error == QEL_ERROR_COPY_DIFFERS) return "the copy on the drive differs from the card";
  if (error == kEndedEarly) return "the card file ends before its size";
  if (error == kGeneralFailure) return "the system reported a failure (error 31)";
  return "error " + std::to_string(error);
}

}  // namespace qelcopy
