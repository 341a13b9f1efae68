// GetVolumeInformationW, GetTempFileNameW, DeleteFileW and
// CreateDirectoryW over stat, statvfs, open, unlink and mkdir.
//
// Linux has no drive letters and no shares: a volume query for "C:\" or
// "\\server\share\" fails as for a drive or share that is not there. Any
// folder answers a volume query, since every folder lies on some mounted
// file system; ERROR_DIR_NOT_ROOT is never given.
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/vfs.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/posix/kernel_calls.h"
#include "platform/posix/path_names.h"
#include "platform/host_paths.h"
#include "platform/posix/posix_calls.h"
#include "platform/posix/win32_errors.h"
#include "platform/wide_text.h"

namespace qel::posix {

namespace {

// Not among the shared constants.
constexpr DWORD ERROR_BAD_NETPATH = 53;
constexpr DWORD FILE_CASE_PRESERVED_NAMES = 0x2;
constexpr DWORD FILE_UNICODE_ON_DISK = 0x4;
constexpr DWORD FILE_READ_ONLY_VOLUME = 0x80000;

// GetTempFileNameW's number is 16 bits and never 0; the name needs room
// for a separator, 3 prefix characters, 4 digits, ".TMP" and the NUL
// within the longest Linux path (the buffer holds that many units).
constexpr UINT kLargestTempNumber = 0xFFFF;
constexpr std::size_t kLongestTempFolder = platform::kLongestPath - 14;

template <typename Result>
Result Fail(DWORD error, Result result) {
  SetLastError(error);
  return result;
}

// --- GetVolumeInformationW ---

// "C:", "C:\" or "C:/".
bool IsDriveRoot(std::u16string_view root) {
  const bool letter = root.size() >= 2 && ((root[0] >= u'A' && root[0] <= u'Z') ||
                                           (root[0] >= u'a' && root[0] <= u'z'));
  return letter && root[1] == u':' && (root.size() == 2 || (root.size() == 3 && IsPathSeparator(root[2])));
}

bool IsShareRoot(std::u16string_view root) {
  return root.size() >= 2 && IsPathSeparator(root[0]) && IsPathSeparator(root[1]);
}

// The type name for the few file systems a picture card or a destination
// usually has; "posix" for the rest, as the kernel gives no name itself.
// The kernel's FAT and exFAT drivers are named as Windows names its own;
// a FUSE driver, whatever it reads, is "fuse": it hands out true UTC.
// The magic number of the file system that holds `path`; 0 when statfs fails.
unsigned long FileSystemType(const std::string& path) {
  struct statfs fs;
  if (Uninterrupted(kernel.statfs, path.c_str(), &fs) != 0) return 0;
  return static_cast<unsigned long>(fs.f_type);
}

const char16_t* FileSystemName(unsigned long type) {
  switch (type) {
    case MSDOS_SUPER_MAGIC: return u"FAT";
    case EXFAT_SUPER_MAGIC: return u"exFAT";
    case FUSE_SUPER_MAGIC: return u"fuse";
    case 0x5346544E: case 0x7366746E: return u"NTFS";
    case EXT4_SUPER_MAGIC: return u"ext";
    case BTRFS_SUPER_MAGIC: return u"btrfs";
    case XFS_SUPER_MAGIC: return u"xfs";
    case TMPFS_MAGIC: return u"tmpfs";
    case OVERLAYFS_SUPER_MAGIC: return u"overlay";
    case NFS_SUPER_MAGIC: return u"nfs";
    default: return u"posix";
  }
}

// True for the file systems known to tell names apart by case. FAT,
// exFAT and NTFS do not, and a FUSE driver may read any of them: those,
// and any file system not known here, are taken to fold case, which can
// cost a needless " (2)" but never a file.
bool NamesDifferByCase(unsigned long type) {
  switch (type) {
    case EXT4_SUPER_MAGIC: case BTRFS_SUPER_MAGIC: case XFS_SUPER_MAGIC: case TMPFS_MAGIC:
      return true;
    default: return false;
  }
}

// Copies `text` with its NUL into a buffer known to hold both.
void CopyText(std::u16string_view text, LPWSTR buffer) {
  std::memcpy(buffer, text.data(), text.size() * sizeof(char16_t));
  buffer[text.size()] = u'\0';
}

// --- GetTempFileNameW ---

void AppendHex(std::u16string& out, UINT number) {
  char digits[9];
  const int count = std::snprintf(digits, sizeof digits, "%X", number);
  out.append(digits, digits + count);
}

std::u16string TempFileName(std::u16string_view folder, std::u16string_view prefix, UINT number) {
  std::u16string name(folder);
  if (name.empty() || !IsPathSeparator(name.back())) name.push_back(u'\\');
  name.append(prefix.substr(0, 3));
  AppendHex(name, number);
  name.append(u".TMP");
  return name;
}

UINT NextTempNumber(UINT number) { return number % kLargestTempNumber + 1; }

// The number the last call of this process used. Each call starts after
// it, so names taken earlier are not tried again; the first start comes
// from the clock and the process id, so that processes start apart.
std::atomic<UINT>& LastTempNumber() {
  static std::atomic<UINT> last{[] {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<UINT>(now.tv_nsec ^ now.tv_sec ^ getpid()) % kLargestTempNumber;
  }()};
  return last;
}

// Creates the first free name from the starting number on; 0 when every
// number is taken or the folder takes no file.
UINT CreateTempFile(std::u16string_view folder, std::u16string_view prefix, LPWSTR tempFileName) {
  UINT number = NextTempNumber(LastTempNumber().load());
  for (UINT tries = 0; tries < kLargestTempNumber; ++tries, number = NextTempNumber(number)) {
    const std::u16string name = TempFileName(folder, prefix, number);
    std::string posixName;
    if (!PathToPosix(name, posixName)) return Fail(ERROR_INVALID_NAME, 0u);
    const int fd = Uninterrupted(kernel.openat, AT_FDCWD, posixName.c_str(),
                                 O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, mode_t{0666});
    if (fd >= 0) {
      kernel.close(fd);
      LastTempNumber().store(number);
      CopyText(name, tempFileName);
      return number;
    }
    const int error = errno;
    if (error == EEXIST) continue;
    // A missing folder and a file in its place are answered alike.
    return Fail(error == ENOTDIR ? ERROR_DIRECTORY : Win32ErrorFromErrno(error, ERROR_DIRECTORY), 0u);
  }
  return Fail(ERROR_FILE_EXISTS, 0u);
}

}  // namespace

BOOL GetVolumeInformationW(LPCWSTR rootPathName, LPWSTR volumeNameBuffer, DWORD volumeNameSize,
                           DWORD* volumeSerialNumber, DWORD* maximumComponentLength,
                           DWORD* fileSystemFlags, LPWSTR fileSystemNameBuffer,
                           DWORD fileSystemNameSize) {
  // Null asks for the current folder's volume; an empty text names none.
  const std::u16string_view root = rootPathName ? rootPathName : u".";
  if (root.empty()) return Fail(ERROR_PATH_NOT_FOUND, FALSE);
  if (IsDriveRoot(root)) return Fail(ERROR_PATH_NOT_FOUND, FALSE);
  if (IsShareRoot(root)) return Fail(ERROR_BAD_NETPATH, FALSE);

  std::string folder;
  if (!PathToPosix(root, folder)) return Fail(ERROR_INVALID_NAME, FALSE);
  struct stat st;
  if (Uninterrupted(kernel.fstatat, AT_FDCWD, folder.c_str(), &st, 0) != 0) return Fail(Win32ErrorFromErrno(errno, ERROR_PATH_NOT_FOUND), FALSE);
  if (!S_ISDIR(st.st_mode)) return Fail(ERROR_PATH_NOT_FOUND, FALSE);
  struct statvfs vfs;
  if (Uninterrupted(kernel.statvfs, folder.c_str(), &vfs) != 0) return Fail(Win32ErrorFromErrno(errno, ERROR_PATH_NOT_FOUND), FALSE);

  // Labels are kept by each file system its own way, if at all: none is given.
  const std::u16string_view volumeName = u"";
  const unsigned long type = FileSystemType(folder);
  const std::u16string_view fileSystemName = FileSystemName(type);
  const bool volumeNameFits = volumeNameBuffer == nullptr || volumeName.size() < volumeNameSize;
  const bool fileSystemNameFits =
      fileSystemNameBuffer == nullptr || fileSystemName.size() < fileSystemNameSize;
  if (!volumeNameFits || !fileSystemNameFits) return Fail(ERROR_INSUFFICIENT_BUFFER, FALSE);

  if (volumeNameBuffer) CopyText(volumeName, volumeNameBuffer);
  if (fileSystemNameBuffer) CopyText(fileSystemName, fileSystemNameBuffer);
  if (volumeSerialNumber) {
    const auto fsid = static_cast<std::uint64_t>(vfs.f_fsid);
    *volumeSerialNumber = static_cast<DWORD>(fsid ^ (fsid >> 32));
  }
  if (maximumComponentLength) *maximumComponentLength = static_cast<DWORD>(vfs.f_namemax);
  if (fileSystemFlags) {
    *fileSystemFlags = (NamesDifferByCase(type) ? FILE_CASE_SENSITIVE_SEARCH : 0) |
                       FILE_CASE_PRESERVED_NAMES | FILE_UNICODE_ON_DISK |
                       ((vfs.f_flag & ST_RDONLY) ? FILE_READ_ONLY_VOLUME : 0);
  }
  return TRUE;
}

UINT GetTempFileNameW(LPCWSTR pathName, LPCWSTR prefixString, UINT unique, LPWSTR tempFileName) {
  if (pathName == nullptr || prefixString == nullptr || tempFileName == nullptr) {
    return Fail(ERROR_INVALID_PARAMETER, 0u);
  }
  const std::u16string_view folder(pathName);
  if (folder.size() > kLongestTempFolder) return Fail(ERROR_FILENAME_EXCED_RANGE, 0u);
  if (unique == 0) return CreateTempFile(folder, prefixString, tempFileName);

  // A chosen number only names the file: the caller creates it.
  const UINT number = unique & kLargestTempNumber;
  CopyText(TempFileName(folder, prefixString, number), tempFileName);
  return number;
}

BOOL DeleteFileW(LPCWSTR fileName) {
  if (fileName == nullptr) return Fail(ERROR_INVALID_PARAMETER, FALSE);
  std::string path;
  if (!PathToPosix(fileName, path)) return Fail(ERROR_INVALID_NAME, FALSE);
  if (Uninterrupted(kernel.unlinkat, AT_FDCWD, path.c_str(), 0) == 0) return TRUE;
  const int error = errno;
  if (error == ENOENT) {
    // Windows tells a missing file from a missing folder on its way.
    const std::size_t slash = path.find_last_of('/');
    return Fail(MissingNameError(slash == std::string::npos ? "" : path.substr(0, slash + 1)), FALSE);
  }
  return Fail(Win32ErrorFromErrno(error, ERROR_FILE_NOT_FOUND), FALSE);
}

BOOL CreateDirectoryW(LPCWSTR pathName, LPSECURITY_ATTRIBUTES securityAttributes) {
  if (pathName == nullptr || securityAttributes != nullptr) {
    return Fail(ERROR_INVALID_PARAMETER, FALSE);
  }
  std::string path;
  if (!PathToPosix(pathName, path)) return Fail(ERROR_INVALID_NAME, FALSE);
  if (Uninterrupted(kernel.mkdirat, AT_FDCWD, path.c_str(), mode_t{0777}) == 0) return TRUE;
  return Fail(Win32ErrorFromErrno(errno, ERROR_PATH_NOT_FOUND), FALSE);
}

}  // namespace qel::posix
