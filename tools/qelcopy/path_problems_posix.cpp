#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "path_problems.h"
#include "qelman.h"
#include "refused_names.h"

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

// The system's words for `error`, with its name: "Input/output error (EIO)".
std::string ErrnoWords(int error) {
  const char* name = strerrorname_np(error);
  return name != nullptr ? ErrnoText(error) + " (" + name + ")" : ErrnoText(error);
}

// The first part of the folder of the file `destination` that is there but
// is no folder; empty when there is none.
std::string FileInPlaceOfFolder(const std::string& destination) {
  for (std::size_t slash = destination.find('/', 1); slash != std::string::npos;
       slash = destination.find('/', slash + 1)) {
    const std::string part = destination.substr(0, slash);
    struct stat status;
    if (lstat(part.c_str(), &status) != 0) return {};
    if (!S_ISDIR(status.st_mode) &&
        !(S_ISLNK(status.st_mode) && stat(part.c_str(), &status) == 0 && S_ISDIR(status.st_mode))) {
      return part;
    }
  }
  return {};
}

bool Exists(const std::string& path) {
  struct stat status;
  return lstat(path.c_str(), &status) == 0;
}

bool IsFolder(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Why the card file `source` was not there to open: gone alone, or with
// its folder, as when the card is pulled or unmounted during the import.
std::string WhyCardFileMissing(const std::string& source) {
  const std::string folder = Parent(source);
  if (IsFolder(folder)) return "the card file is no longer there";
  return "the card folder " + Quoted(folder) +
         " is no longer there: the card may have been removed";
}

// Why the drive of `destination` refused to make it, when a name on the
// way that is not there yet holds characters drives formatted for Windows
// refuse (exFAT drivers answer ENOENT, FAT ones EPERM, NTFS ones EINVAL),
// or, refused with EPERM, letters outside ASCII, which a FAT driver may
// not write; empty otherwise.
std::string RefusedName(int systemError, const std::string& destination) {
  std::size_t start = 0;  // the separator before the first name not there
  for (std::size_t slash = destination.find('/', 1);
       slash != std::string::npos && Exists(destination.substr(0, slash));
       slash = destination.find('/', slash + 1)) {
    start = slash;
  }
  for (std::size_t at = start; at != std::string::npos;) {
    const std::size_t end = destination.find('/', at + 1);
    const std::string name =
        destination.substr(at + 1, end == std::string::npos ? end : end - at - 1);
    const std::string refused = RefusedCharacters(name);
    if (!refused.empty()) {
      return "the destination drive does not allow " + refused + " in the name " + Quoted(name) +
             " (" + std::string(kRefusedByDrives) + ")";
    }
    if (systemError == EPERM && OutsideAscii(name)) {
      return "the destination drive does not allow the name " + Quoted(name) +
             " (some FAT drivers refuse letters outside ASCII)";
    }
    at = end;
  }
  return {};
}

// A failure of the destination that the system's words alone would put
// nowhere, or on a missing file: a name the drive refuses, or a folder
// that went away.
std::string WhyDestinationRefused(int systemError, const std::string& source,
                                  const std::string& destination) {
  if (systemError != ENOENT && systemError != EPERM && systemError != EINVAL) return {};
  if (destination.empty() || !Exists(source)) return {};
  std::string why = RefusedName(systemError, destination);
  if (why.empty() && systemError == ENOENT && !IsFolder(Parent(destination))) {
    why = "the destination folder " + Quoted(Parent(destination)) +
          " is no longer there: it was deleted, or its drive removed";
  }
  return why;
}

// Which end of the copy a cause that could be either's failed at: the
// card file's, when it cannot be opened now.
std::string SideOf(const std::string& source) {
  const int file = open(source.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (file < 0) return "reading the card file failed: ";
  close(file);
  return "writing the copy failed: ";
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

std::string WhyCopyFailed(std::uint32_t error, int systemError, const std::string& source,
                          const std::string& destination) {
  const char* const words = QelResultText(static_cast<std::int32_t>(error));
  if (error == QEL_ERROR_READ_FAULT || error == QEL_ERROR_WRITE_FAULT) {
    return words + (systemError != 0 ? " (" + ErrnoWords(systemError) + ")" : std::string());
  }
  if (systemError == ENOTDIR) {
    const std::string file = FileInPlaceOfFolder(destination);
    if (!file.empty()) return Quoted(file) + " is a file where a folder must go";
  }
  if (error == QEL_ERROR_FILE_NOT_FOUND && systemError == ENOENT && !source.empty()) {
    return WhyCardFileMissing(source);
  }
  if (error != QEL_ERROR_FILE_NOT_FOUND) {
    const std::string why = WhyDestinationRefused(systemError, source, destination);
    if (!why.empty()) return why;
  }
  if (error == QEL_ERROR_NOT_SUPPORTED) {
    const std::string what = WhatItIs(source);
    if (!what.empty()) return what;
  }
  if (systemError != 0 && error != QEL_ERROR_NOT_SUPPORTED) {
    return (source.empty() ? std::string() : SideOf(source)) + ErrnoWords(systemError);
  }
  if (words != nullptr) return words;
  return "error " + std::to_string(error);
}

}  // namespace qelcopy
