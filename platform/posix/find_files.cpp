// FindFirstFileW, FindNextFileW and FindClose over opendir and stat.
//
// Two pattern forms are understood, the ones the library uses: a path
// whose last component is "*" lists that folder one entry a call, with its
// "." and ".." entries, as Windows lists a folder that is not a drive root
// (folder_listing.h says how it reads each entry); and a path without
// wildcards finds that one entry. Where it is not there,
// ERROR_FILE_NOT_FOUND tells a missing entry of a folder from
// ERROR_PATH_NOT_FOUND, a missing folder, as on Windows. Other wildcard
// forms fail with ERROR_INVALID_PARAMETER.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <string>

#include "platform/posix/find_record.h"
#include "platform/posix/folder_listing.h"
#include "platform/posix/kernel_calls.h"
#include "platform/posix/path_names.h"
#include "platform/posix/posix_calls.h"
#include "platform/posix/win32_errors.h"
#include "platform/wide_text.h"

namespace qel::posix {

namespace {

// The handle of every lone entry's find: it has nothing to list, so no
// find of one entry allocates.
char loneEntry;

HANDLE Fail(DWORD error) {
  SetLastError(error);
  return INVALID_HANDLE_VALUE;
}

// The entry `name` of the folder `folder` (text up to and with its last
// separator, or empty).
HANDLE FindOneEntry(std::u16string_view folder, std::u16string_view name,
                    WIN32_FIND_DATAW& record) {
  std::string posixName;
  if (!PathToPosix(name, posixName)) return Fail(ERROR_INVALID_NAME);
  if (HasWildcard(folder)) return Fail(ERROR_INVALID_NAME);
  std::string path;
  if (!PathToPosix(folder, path)) return Fail(ERROR_INVALID_NAME);
  const std::size_t folderLength = path.size();
  path += posixName;
  struct stat st;
  if (Uninterrupted(kernel.fstatat, AT_FDCWD, path.c_str(), &st, 0) != 0) {
    if (errno != ENOENT) return Fail(Win32ErrorFromErrno(errno, ERROR_FILE_NOT_FOUND));
    path.resize(folderLength);
    return Fail(MissingNameError(path));
  }
  if (!FillRecord(posixName, st, record)) return Fail(ERROR_FILENAME_EXCED_RANGE);
  return &loneEntry;
}

}  // namespace

HANDLE FindFirstFileW(LPCWSTR fileName, LPWIN32_FIND_DATAW findData) {
  if (fileName == nullptr || findData == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  const std::u16string_view pattern(fileName);
  const std::size_t lastSeparator = pattern.find_last_of(u"\\/") + 1;
  const std::u16string_view lastComponent = pattern.substr(lastSeparator);
  if (lastComponent.empty()) return Fail(ERROR_FILE_NOT_FOUND);
  if (!HasWildcard(lastComponent)) {
    return FindOneEntry(pattern.substr(0, lastSeparator), lastComponent, *findData);
  }
  std::string folder;
  DWORD error = ListedFolderOf(pattern, folder);
  if (error != ERROR_SUCCESS) return Fail(error);
  std::unique_ptr<FolderListing> listing = FolderListing::Open(folder, *findData, error);
  if (listing == nullptr) return Fail(error);
  return listing.release();
}

BOOL FindNextFileW(HANDLE find, LPWIN32_FIND_DATAW findData) {
  if (find == nullptr || find == INVALID_HANDLE_VALUE || findData == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (find == &loneEntry) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  FolderListing& listing = *static_cast<FolderListing*>(find);
  std::optional<DWORD> taken;
  while (!(taken = listing.Take(listing.ReadNext(*findData)))) {
  }
  if (*taken != ERROR_SUCCESS) {
    SetLastError(*taken);
    return FALSE;
  }
  return TRUE;
}

BOOL FindClose(HANDLE find) {
  if (find == nullptr || find == INVALID_HANDLE_VALUE) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (find != &loneEntry) delete static_cast<FolderListing*>(find);
  return TRUE;
}

}  // namespace qel::posix
