/*
 * Lists a folder through one directory stream and turns each entry into a find record and an
 * outcome. ReadNext takes a name from NextName and has Examine look at it; the caller then gives
 * the outcome to Take, which says whether to report the entry, go on or stop. NextName moves the
 * shared stream, while Examine uses only its descriptor and the stored path. Take remembers the
 * first error that kept an entry out, so the end outcome must reach it last.
 */
#include "platform/posix/folder_listing.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/posix/file_reads.h"
#include "platform/posix/find_record.h"
#include "platform/posix/kernel_calls.h"
#include "platform/posix/path_names.h"
#include "platform/posix/posix_calls.h"
#include "platform/posix/win32_errors.h"

namespace qel::posix {

DWORD ListedFolderOf(std::u16string_view pattern, std::string& folder) {
  std::size_t lastSeparator = pattern.size();
  // Stops just after the last separator: for "DCIM\*" at 5, so the folder text keeps its
  // backslash, and for a bare "*" at 0.
  while (lastSeparator > 0 && pattern[lastSeparator - 1] != u'\\' && pattern[lastSeparator - 1] != u'/') {
    --lastSeparator;
  }
  const std::u16string_view folderText = pattern.substr(0, lastSeparator);
  if (HasWildcard(folderText)) return ERROR_INVALID_NAME;
  if (pattern.substr(lastSeparator) != u"*") return ERROR_INVALID_PARAMETER;
  if (!PathToPosix(folderText, folder)) return ERROR_INVALID_NAME;
  if (lastSeparator == 0) folder = ".";
  return ERROR_SUCCESS;
}

std::unique_ptr<FolderListing> FolderListing::Open(const std::string& folder,
                                                   WIN32_FIND_DATAW& record, DWORD& error) {
  DIR* dir = kernel.opendir(folder.c_str());
  if (dir == nullptr) {
    error = Win32ErrorFromErrno(errno, ERROR_PATH_NOT_FOUND);
    return nullptr;
  }
  struct stat st;
  // Asked of the open stream, so the "." record describes the folder being listed even if its path
  // is renamed meanwhile.
  if (Uninterrupted(kernel.fstat, dirfd(dir), &st) != 0) {
    error = Win32ErrorFromErrno(errno, ERROR_PATH_NOT_FOUND);
    kernel.closedir(dir);
    return nullptr;
  }
  FillRecord(".", st, record);
  // Until the object exists no destructor closes the stream, so a failed allocation must close it
  // here.
  try {
    return std::unique_ptr<FolderListing>(new FolderListing(dir, folder));
  } catch (...) {
    kernel.closedir(dir);
    throw;
  }
}

FolderListing::~FolderListing() { kernel.closedir(dir_); }

bool FolderListing::NextName(ListedName& listed, DWORD& endError) {
  for (;;) {
    // readdir answers null both at the end and on failure; only an errno cleared beforehand tells
    // them apart.
    errno = 0;
    const dirent* entry = kernel.readdir(dir_);
    if (entry == nullptr) {
      endError = errno != 0 ? Win32ErrorFromErrno(errno, ERROR_NO_MORE_FILES) : 0;
      return false;
    }
    // Some file systems report DT_UNKNOWN for a link; it passes here and is caught by its status
    // in Recorded. The ".." entry is kept.
    if (entry->d_type == DT_LNK || std::strcmp(entry->d_name, ".") == 0) continue;
    listed.name.assign(entry->d_name);
    listed.type = entry->d_type;
    return true;
  }
}

namespace {

// What the status `st` of the entry `name` gives its step.
Examination Recorded(const std::string& name, const struct stat& st, WIN32_FIND_DATAW& record) {
  using Kind = Examination::Kind;
  if (S_ISLNK(st.st_mode)) return {Kind::kPassedOver, 0};
  if (FillRecord(name, st, record)) return {Kind::kRecord, 0};
  return {Kind::kKeptOut, ERROR_FILENAME_EXCED_RANGE};
}

}  // namespace

bool IsFileRecord(const Examination& examination, const WIN32_FIND_DATAW& record) {
  return examination.kind == Examination::Kind::kRecord &&
         (record.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

Examination FolderListing::Stat(const ListedName& listed, WIN32_FIND_DATAW& record) const {
  using Kind = Examination::Kind;
  struct stat st;
  // Without AT_SYMLINK_NOFOLLOW the status would be the target's, and Recorded could not recognise
  // a link.
  if (Uninterrupted(kernel.fstatat, dirfd(dir_), listed.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    const DWORD error = Win32ErrorFromErrno(errno, ERROR_FILE_NOT_FOUND);
    std::memset(&record, 0, sizeof record);
    const bool named = NameFromPosix(listed.name, record.cFileName, MAX_PATH);
    // A step can fail with an entry's error only if the record can name the entry; otherwise the
    // error waits for the end of the listing.
    return {named ? Kind::kUnexaminable : Kind::kKeptOut, error};
  }
  return Recorded(listed.name, st, record);
}

Examination FolderListing::Examine(const ListedName& listed, WIN32_FIND_DATAW& record,
                                   HANDLE* file) const {
  if (file == nullptr) return Stat(listed, record);
  *file = INVALID_HANDLE_VALUE;
  // A file listed as regular is opened first and examined through the
  // open descriptor: one lookup of its name in place of two.
  if (listed.type == DT_REG) {
    struct stat st;
    *file = OpenRegularFileIn(dirfd(dir_), listed.name.c_str(), st);
    // A failed open is no outcome yet: the code below examines the entry by name, which gives its
    // record or its error.
    if (*file != INVALID_HANDLE_VALUE) {
      const Examination examination = Recorded(listed.name, st, record);
      // The caller gets a handle only along with a record, so a file whose name does not fit is
      // closed again.
      if (examination.kind != Examination::Kind::kRecord) {
        CloseHandle(*file);
        *file = INVALID_HANDLE_VALUE;
      }
      return examination;
    }
  }
  const Examination examination = Stat(listed, record);
  if (IsFileRecord(examination, record)) *file = OpenForReading(listed.name);
  return examination;
}

HANDLE FolderListing::OpenForReading(const std::string& name) const {
  return OpenFileIn(dirfd(dir_), name.c_str(), path_);
}

Examination FolderListing::ReadNext(WIN32_FIND_DATAW& record, HANDLE* file) {
  DWORD endError = 0;
  if (!NextName(oneByOne_, endError)) return {Examination::Kind::kEnd, endError};
  return Examine(oneByOne_, record, file);
}

// An entry with too long a name gives nothing here, but the listing later ends with
// ERROR_FILENAME_EXCED_RANGE. An unexaminable entry's error is returned at once and not kept.
std::optional<DWORD> FolderListing::Take(const Examination& examination) {
  using Kind = Examination::Kind;
  switch (examination.kind) {
    case Kind::kRecord:
      return ERROR_SUCCESS;
    case Kind::kUnexaminable:
      return examination.error;
    case Kind::kPassedOver:
      return std::nullopt;
    case Kind::kKeptOut:
      KeepFirstError(examination.error);
      return std::nullopt;
    case Kind::kEnd:
      if (examination.error != 0) KeepFirstError(examination.error);
      return end_;
  }
  return std::nullopt;
}

void FolderListing::KeepFirstError(DWORD error) {
  // ERROR_NO_MORE_FILES doubles as "no error yet", so later errors leave the first in place.
  if (end_ == ERROR_NO_MORE_FILES) end_ = error;
}

}  // namespace qel::posix
