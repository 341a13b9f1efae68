/*
 * Each call of FindFiles works out one folder's source and destination path, has ListFolder report
 * the matching files through OnFindFile and collect the subfolders, then calls itself for each of
 * those in turn. A folder's files are thus reported before anything below it. The first nonzero
 * result, from a callback, the stop flag or the depth limit, travels back up through the levels
 * and ends the walk. Unreadable folders and entries go to their own callbacks and leave the result
 * at 0, so the walk continues past them.
 */
#include "enumeration/find_file_base.h"

#include <cstring>

#include "enumeration/extension_match.h"

namespace qel {

namespace {

constexpr WStringView kTopFolderTrim = WIDE("/\\*?");

void Clear(WIN32_FIND_DATAW& record) { std::memset(&record, 0, sizeof record); }

// The errors of a failed listing that mean the folder is simply not
// there, or holds nothing, rather than there and unreadable.
bool MeansNothingThere(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
         error == ERROR_NO_MORE_FILES;
}

// Entering "." would list the same folder again and ".." would climb out of the tree, so neither
// may be collected as a subfolder.
bool IsDotEntry(const WCHAR* name) {
  return WStringView(name) == WIDE(".") || WStringView(name) == WIDE("..");
}

// Owns one open search and closes it exactly once, also when an error
// leaves the listing.
class SearchHandle {
 public:
  SearchHandle(IFileSystem& fileSystem, HANDLE handle) : fileSystem_(fileSystem), handle_(handle) {}
  SearchHandle(const SearchHandle&) = delete;
  SearchHandle& operator=(const SearchHandle&) = delete;
  ~SearchHandle() { Close(); }

  HANDLE get() const { return handle_; }
  // The flag is cleared before the call, so the destructor does nothing after an explicit Close
  // and still closes the search when a callback throws.
  void Close() {
    if (open_) {
      open_ = false;
      fileSystem_.FindClose(handle_);
    }
  }

 private:
  IFileSystem& fileSystem_;
  HANDLE handle_;
  bool open_ = true;
};

}  // namespace

bool CFindFileBase::EntersFolder(const WString& /*sourcePath*/) { return true; }

void CFindFileBase::OnFolderUnreadable(const WString& /*sourcePath*/, DWORD /*error*/) {}

void CFindFileBase::OnEntryUnreadable(const WString& /*sourcePath*/, DWORD /*error*/) {}

QelTransferResult CFindFileBase::FindFiles(const WString& sourceFolder,
                                           const WString& destinationFolder,
                                           const WIN32_FIND_DATAW& findData,
                                           const std::vector<WString>& extensions,
                                           std::int32_t* stopFlag, IFileSystem& fileSystem,
                                           std::int32_t depth) {
  WString sourcePath;
  WString destinationPath;
  // At depth 0 `findData` is not read; below that, its name is the part added to both parent
  // paths.
  if (depth == 0) {
    sourcePath = sourceFolder;
    destinationPath = destinationFolder;
    TrimTrailing(sourcePath, kTopFolderTrim);
    TrimTrailing(destinationPath, kTopFolderTrim);
  } else {
    sourcePath = sourceFolder + WIDE("/") + findData.cFileName;
    destinationPath = destinationFolder + WIDE("\\") + findData.cFileName;
  }

  std::vector<WIN32_FIND_DATAW> subfolders;
  QelTransferResult result =
      ListFolder(sourcePath, destinationPath, extensions, stopFlag, fileSystem, subfolders);

  for (const WIN32_FIND_DATAW& subfolder : subfolders) {
    // Tested before each subfolder, so a nonzero result from the listing or from one subfolder
    // also skips the remaining siblings.
    if (result != 0) break;
    if (!EntersFolder(sourcePath + WIDE("/") + subfolder.cFileName)) continue;
    // Comes after EntersFolder, so a folder that is passed over cannot end the walk. A folder at
    // depth 31 is still listed; entering a subfolder of it, at 32, gives the error.
    if (depth + 1 > kMaxWalkDepth) {
      result = QEL_RESULT_FOLDERS_TOO_DEEP;
      break;
    }
    result = FindFiles(sourcePath, destinationPath, subfolder, extensions, stopFlag, fileSystem,
                       depth + 1);
  }
  return result;
}

// Lists one folder: reports its files and collects its subfolders. The
// search is closed before any subfolder is entered, so at most one search
// is open at a time.
QelTransferResult CFindFileBase::ListFolder(const WString& sourcePath,
                                            const WString& destinationPath,
                                            const std::vector<WString>& extensions,
                                            std::int32_t* stopFlag, IFileSystem& fileSystem,
                                            std::vector<WIN32_FIND_DATAW>& subfolders) {
  WIN32_FIND_DATAW record;
  Clear(record);
  const WString pattern = sourcePath + WIDE("/*");
  OnListingFolder(sourcePath, destinationPath);
  const HANDLE handle = fileSystem.FindFirst(pattern.c_str(), &record);
  // No search was opened, so there is nothing to close. OnListingDone is not called on this path
  // although OnListingFolder was, which matters to a subclass that pairs the two.
  if (fileSystem.IsInvalidHandle(&handle)) {
    const DWORD error = fileSystem.GetLastFindError();
    if (!MeansNothingThere(error)) OnFolderUnreadable(sourcePath, error);
    return 0;
  }
  SearchHandle search(fileSystem, handle);

  QelTransferResult result = 0;
  for (;;) {
    // Read before each entry, folders included; `stopFlag` must therefore not be null.
    if (*stopFlag != 0) {
      result = kWalkStopped;
      break;
    }
    if (record.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      if (!IsDotEntry(record.cFileName)) subfolders.push_back(record);
    } else if (extensions.empty() || MatchesExtension(record.cFileName, extensions)) {
      result = OnFindFile(sourcePath, destinationPath, record, stopFlag);
      if (result != 0) break;
    }
    if (!NextEntry(fileSystem, search.get(), sourcePath, record)) break;
  }
  search.Close();
  // A listing cut short by an error also gets here with result 0: OnListingDone is called, and the
  // subfolders collected so far are entered.
  if (result == 0) result = OnListingDone(sourcePath, destinationPath);
  return result;
}

bool CFindFileBase::NextEntry(IFileSystem& fileSystem, HANDLE search, const WString& sourcePath,
                              WIN32_FIND_DATAW& record) {
  for (;;) {
    // Cleared before each attempt, so that after a failure a name in the record can only come from
    // that attempt and not from the entry before.
    Clear(record);
    if (fileSystem.FindNext(search, &record)) return true;
    // Only ERROR_NO_MORE_FILES is the listing's true end. A failure that
    // names an entry is that entry's alone.
    const DWORD error = fileSystem.GetLastFindError();
    if (error == ERROR_NO_MORE_FILES) return false;
    // Without a name the error belongs to the listing as a whole, which ends here; with one, the
    // loop asks for the next entry.
    if (record.cFileName[0] == 0) {
      OnFolderUnreadable(sourcePath, error);
      return false;
    }
    OnEntryUnreadable(sourcePath + WIDE("/") + record.cFileName, error);
  }
}

}  // namespace qel
