// FindFirstFileW, FindNextFileW and FindClose over opendir and stat.
//
// Two pattern forms are understood, the ones the library uses: a path
// whose last component is "*" lists that folder (with its "." and ".."
// entries, as Windows lists a folder that is not a drive root), and a path
// without wildcards finds that one entry (inside a probe scope relative to
// its folder, which the scope holds open: probe_folders.h); where it is
// not there, ERROR_FILE_NOT_FOUND tells a missing entry of a folder from
// ERROR_PATH_NOT_FOUND, a missing folder, as on Windows. Other wildcard
// forms fail with ERROR_INVALID_PARAMETER.
//
// A listing passes over symbolic links: what a card's link points to may
// lie anywhere on the computer, and only what is on the card is taken. (The
// listed folder itself may be a link; whoever named it chose it.)
//
// Each entry is examined after readdir names it. An entry that cannot be
// examined (a FAT driver that lists a name it cannot find again answers
// ENOENT) is part of the card that was not read: FindNextFileW fails with
// its error and its name in the record, and the next call goes on with
// the entry after it. So that every such entry comes through FindNextFileW,
// FindFirstFileW delivers the folder's own "." entry first, as Windows
// lists a folder. Anything else that keeps an entry out of the listing, or
// ends it early, is kept: the listing then ends with that error in place
// of ERROR_NO_MORE_FILES, so that its caller knows the folder was not read
// whole.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/posix/file_times.h"
#include "platform/posix/kernel_calls.h"
#include "platform/posix/listing_read_ahead.h"
#include "platform/posix/path_names.h"
#include "platform/posix/posix_calls.h"
#include "platform/posix/win32_errors.h"
#include "platform/wide_text.h"
#include "platform/posix/probe_folders.h"

namespace qel::posix {

namespace {

// Entries of a listing read one by one before the rest may be read ahead:
// a small folder is not worth a thread.
constexpr std::size_t kEntriesBeforeReadAhead = 64;

// The rest is read ahead where several threads can examine it, whose
// stats together outpace any caller; on a single one, only where the
// caller looked up about one name a listed entry in its probe scope
// meanwhile (a rescan, or keep-both's look at each destination), whose
// stats the listing's then overlap. A caller that only computes is
// quicker than the stats of one thread, and waiting for it costs more
// than the overlap gives. The threads make the caller's probes ahead only
// where it made them so far (where it finds the destination's folders
// missing, it makes next to none), and only where there are several: a
// single one that stats both the card's entries and their destinations
// takes longer over each than the caller, and the caller waits for it.
constexpr std::uint64_t kProbesForReadAhead = kEntriesBeforeReadAhead / 2;

// What one step of a listing gives its caller.
struct EntryRead {
  bool found;       // false at the listing's end
  DWORD error = 0;  // for an entry that could not be examined: why
};

std::uint64_t ProbesSoFar() {
  const platform::ProbeFolders* scope = platform::ProbeFolders::Current();
  return scope != nullptr ? scope->probes() : 0;
}

struct FindState {
  explicit FindState(DIR* folder) : dir(folder) {}

  DIR* dir;
  // How the listing ends: ERROR_NO_MORE_FILES, or the first error that
  // kept an entry out.
  DWORD end = ERROR_NO_MORE_FILES;
  std::size_t read = 0;  // entries read one by one
  ListedName oneByOne;   // the name in hand while read one by one, its room kept
  // The probes of the caller's scope when the listing started.
  std::uint64_t probesBefore = ProbesSoFar();
  // Where the caller's scope expects a probe of each file by name: the
  // scope, and the destination folder it named for the listing.
  platform::ProbeFolders* scope = nullptr;
  std::u16string expectedDestination;
  // Once started, the only reader of `dir` until it is gone.
  std::unique_ptr<ListingReadAhead> ahead;
};

// Where the last component of `pattern` begins: after its last separator.
std::size_t LastComponentStart(std::u16string_view pattern) {
  std::size_t start = pattern.size();
  while (start > 0 && pattern[start - 1] != u'\\' && pattern[start - 1] != u'/') --start;
  return start;
}

// Fills `record` for the entry `name` whose status is `st`. False, with
// the record's content undefined, when the name does not fit it.
bool FillRecord(std::string_view name, const struct stat& st, WIN32_FIND_DATAW& record) {
  std::memset(&record, 0, sizeof record);
  if (!NameFromPosix(name, record.cFileName, MAX_PATH)) return false;
  if (S_ISDIR(st.st_mode)) record.dwFileAttributes |= FILE_ATTRIBUTE_DIRECTORY;
  if ((st.st_mode & S_IWUSR) == 0) record.dwFileAttributes |= FILE_ATTRIBUTE_READONLY;
  if (record.dwFileAttributes == 0) record.dwFileAttributes = FILE_ATTRIBUTE_NORMAL;
  // Linux keeps no creation time; the last change of content stands in.
  record.ftCreationTime = FileTimeFromTimespec(st.st_mtim);
  record.ftLastAccessTime = FileTimeFromTimespec(st.st_atim);
  record.ftLastWriteTime = FileTimeFromTimespec(st.st_mtim);
  const auto size = static_cast<std::uint64_t>(st.st_size);
  record.nFileSizeHigh = static_cast<DWORD>(size >> 32);
  record.nFileSizeLow = static_cast<DWORD>(size);
  return true;
}

void KeepFirstError(FindState& state, DWORD error) {
  if (state.end == ERROR_NO_MORE_FILES) state.end = error;
}

// The listing's next name that is not "." and not known to be a link; at
// its end false, with the error that ended it early, or 0.
bool NextName(FindState& state, ListedName& listed, DWORD& endError) {
  for (;;) {
    errno = 0;
    const dirent* entry = kernel.readdir(state.dir);
    if (entry == nullptr) {
      endError = errno != 0 ? Win32ErrorFromErrno(errno, ERROR_NO_MORE_FILES) : 0;
      return false;
    }
    if (entry->d_type == DT_LNK || std::strcmp(entry->d_name, ".") == 0) continue;
    listed.name.assign(entry->d_name);
    listed.type = entry->d_type;
    return true;
  }
}

// Examines the entry `listed` of the folder open as `folder` into
// `record`; for an entry that cannot be examined, only its name.
Examination ExamineEntry(int folder, const ListedName& listed, WIN32_FIND_DATAW& record) {
  using Kind = Examination::Kind;
  struct stat st;
  if (Uninterrupted(kernel.fstatat, folder, listed.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    const DWORD error = Win32ErrorFromErrno(errno, ERROR_FILE_NOT_FOUND);
    std::memset(&record, 0, sizeof record);
    const bool named = NameFromPosix(listed.name, record.cFileName, MAX_PATH);
    return {named ? Kind::kUnexaminable : Kind::kKeptOut, error};
  }
  if (S_ISLNK(st.st_mode)) return {Kind::kPassedOver, 0};
  if (FillRecord(listed.name, st, record)) return {Kind::kRecord, 0};
  return {Kind::kKeptOut, ERROR_FILENAME_EXCED_RANGE};
}

// Examines the listing's next name on the caller's thread.
Examination ReadNextEntry(FindState& state, WIN32_FIND_DATAW& record) {
  DWORD endError = 0;
  if (!NextName(state, state.oneByOne, endError)) return {Examination::Kind::kEnd, endError};
  return ExamineEntry(dirfd(state.dir), state.oneByOne, record);
}

// Examines the entry `listed` of the folder open as `folder`, and for a
// file looks it up where the caller's probe of it will, with `ahead`
// where the scope expects such probes.
void ExamineAhead(int folder, const std::u16string& expectedDestination,
                  platform::ProbesAhead* ahead, ListedName& listed, ExaminedEntry& entry) {
  entry.examination = ExamineEntry(folder, listed, entry.record);
  if (ahead == nullptr || entry.examination.kind != Examination::Kind::kRecord ||
      (entry.record.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return;
  }
  entry.name = std::move(listed.name);
  entry.probedAhead = ahead->Probe(expectedDestination, entry.record, entry.name, entry.probe);
}

// Starts reading the rest of the listing ahead, where that is worth it:
// past its first entries, on several threads, or on one where the caller
// probes as it goes. False where it is not, or no thread can start.
bool StartReadingAhead(FindState& state) {
  if (++state.read != kEntriesBeforeReadAhead) return false;
  const unsigned examiners = ListingReadAhead::Examiners();
  const bool probing = ProbesSoFar() - state.probesBefore >= kProbesForReadAhead;
  if (examiners == 0 || (examiners == 1 && !probing)) return false;
  const int folder = dirfd(state.dir);
  try {
    std::vector<ListingReadAhead::ExamineName> examine;
    for (unsigned slot = 0; slot < examiners; ++slot) {
      platform::ProbesAhead* ahead =
          state.scope != nullptr && probing && examiners > 1 ? &state.scope->AheadFor(slot) : nullptr;
      examine.emplace_back([folder, &state, ahead](ListedName& listed, ExaminedEntry& entry) {
        ExamineAhead(folder, state.expectedDestination, ahead, listed, entry);
      });
    }
    state.ahead = std::make_unique<ListingReadAhead>(
        [&state](ListedName& listed, DWORD& endError) { return NextName(state, listed, endError); },
        std::move(examine));
  } catch (const std::exception&) {
    return false;  // no thread now: one by one to the end
  }
  return true;
}

// Offers the caller's scope the probe made ahead for the entry it gets,
// and only for that one.
void OfferProbe(const FindState& state, const ExaminedEntry& entry) {
  if (state.scope != nullptr && entry.probedAhead) {
    state.scope->OfferProbe(*entry.probe.folder, entry.name, entry.probe.error, entry.probe.status);
  }
}

// The next entry of a listing, one by one at first, then read ahead where
// that is worth it; an entry that cannot be examined comes with its error.
EntryRead NextEntry(FindState& state, WIN32_FIND_DATAW& record) {
  using Kind = Examination::Kind;
  // What was offered for the entry before is of no use past it.
  if (state.scope != nullptr) state.scope->WithdrawOffer();
  for (;;) {
    Examination examination;
    if (state.ahead || StartReadingAhead(state)) {
      const ExaminedEntry& entry = state.ahead->Next();
      examination = entry.examination;
      if (examination.kind == Kind::kRecord || examination.kind == Kind::kUnexaminable) {
        record = entry.record;
        OfferProbe(state, entry);
      }
    } else {
      examination = ReadNextEntry(state, record);
    }
    switch (examination.kind) {
      case Kind::kRecord:
      case Kind::kUnexaminable:
        return {true, examination.error};
      case Kind::kPassedOver:
        continue;
      case Kind::kKeptOut:
        KeepFirstError(state, examination.error);
        continue;
      case Kind::kEnd:
        if (examination.error != 0) KeepFirstError(state, examination.error);
        return {false};
    }
  }
}

HANDLE Fail(DWORD error) {
  SetLastError(error);
  return INVALID_HANDLE_VALUE;
}

HANDLE ListFolder(const std::string& folder, WIN32_FIND_DATAW& record) {
  DIR* dir = kernel.opendir(folder.c_str());
  if (dir == nullptr) return Fail(Win32ErrorFromErrno(errno, ERROR_PATH_NOT_FOUND));
  struct stat st;
  if (Uninterrupted(kernel.fstat, dirfd(dir), &st) != 0) {
    const DWORD error = Win32ErrorFromErrno(errno, ERROR_PATH_NOT_FOUND);
    kernel.closedir(dir);
    return Fail(error);
  }
  FillRecord(".", st, record);
  FindState* state = nullptr;
  try {
    state = new FindState(dir);
    state->scope = platform::ProbeFolders::Current();
    const std::u16string* expected =
        state->scope != nullptr ? state->scope->ExpectedDestinationFor(folder) : nullptr;
    if (expected != nullptr) {
      state->expectedDestination = *expected;
    } else {
      state->scope = nullptr;
    }
  } catch (...) {
    delete state;
    kernel.closedir(dir);
    throw;
  }
  return state;
}

// The one state of every lone entry's find: it has nothing to list and
// never changes, so no find of one entry allocates.
FindState loneEntry(nullptr);

// The entry `name` of the folder `folder` (text up to and with its last
// separator, or empty), looked up in the thread's probe scope when there
// is one.
HANDLE FindOneEntry(std::u16string_view folder, std::u16string_view name,
                    WIN32_FIND_DATAW& record) {
  std::string posixName;
  if (!PathToPosix(name, posixName)) return Fail(ERROR_INVALID_NAME);
  struct stat st;
  platform::ProbeFolders* scope = platform::ProbeFolders::Current();
  if (scope != nullptr && !folder.empty()) {
    if (const DWORD error = scope->Stat(folder, posixName, st)) return Fail(error);
  } else {
    if (HasWildcard(folder)) return Fail(ERROR_INVALID_NAME);
    std::string path;
    if (!PathToPosix(folder, path)) return Fail(ERROR_INVALID_NAME);
    const std::size_t folderLength = path.size();
    path += posixName;
    if (Uninterrupted(kernel.fstatat, AT_FDCWD, path.c_str(), &st, 0) != 0) {
      if (errno != ENOENT) return Fail(Win32ErrorFromErrno(errno, ERROR_FILE_NOT_FOUND));
      path.resize(folderLength);
      return Fail(MissingNameError(path));
    }
  }
  if (!FillRecord(posixName, st, record)) return Fail(ERROR_FILENAME_EXCED_RANGE);
  return &loneEntry;
}

}  // namespace

HANDLE FindFirstFileW(LPCWSTR fileName, LPWIN32_FIND_DATAW findData) {
  if (fileName == nullptr || findData == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  const std::u16string_view pattern(fileName);
  const std::size_t lastSeparator = LastComponentStart(pattern);
  const std::u16string_view folder = pattern.substr(0, lastSeparator);
  const std::u16string_view lastComponent = pattern.substr(lastSeparator);
  if (lastComponent.empty()) return Fail(ERROR_FILE_NOT_FOUND);
  // A lone entry's folder is checked for wildcards where it is found: a
  // probe scope checks each folder once, not once a probe.
  if (!HasWildcard(lastComponent)) return FindOneEntry(folder, lastComponent, *findData);
  if (HasWildcard(folder)) return Fail(ERROR_INVALID_NAME);
  if (lastComponent != u"*") return Fail(ERROR_INVALID_PARAMETER);
  std::string posixPath;
  if (!PathToPosix(folder, posixPath)) return Fail(ERROR_INVALID_NAME);
  if (lastSeparator == 0) posixPath = ".";
  return ListFolder(posixPath, *findData);
}

BOOL FindNextFileW(HANDLE find, LPWIN32_FIND_DATAW findData) {
  if (find == nullptr || find == INVALID_HANDLE_VALUE || findData == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  auto* state = static_cast<FindState*>(find);
  if (state->dir == nullptr) {
    SetLastError(state->end);
    return FALSE;
  }
  const EntryRead next = NextEntry(*state, *findData);
  if (!next.found || next.error != 0) {
    SetLastError(next.found ? next.error : state->end);
    return FALSE;
  }
  return TRUE;
}

BOOL FindClose(HANDLE find) {
  if (find == nullptr || find == INVALID_HANDLE_VALUE) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  auto* state = static_cast<FindState*>(find);
  if (state == &loneEntry) return TRUE;
  if (state->scope != nullptr) state->scope->WithdrawOffer();
  state->ahead.reset();
  kernel.closedir(state->dir);
  delete state;
  return TRUE;
}

}  // namespace qel::posix
