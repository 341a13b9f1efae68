/*
 * Builds, inspects and removes real folder trees for tests, with one set of file operations for
 * Windows and one for POSIX systems behind the same class. Callers name things relative to the
 * root, and Path or AddFolder turns that into a full path before the system is asked. Set-up steps
 * that fail throw through Check, while the removals at the end take an error code and carry on. A
 * tree that made its own folder deletes it; a tree given a folder deletes only what is inside.
 */
#include "support/temp_tree.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/posix/file_times.h"
#include "platform/posix/path_names.h"
#endif

namespace qel::test {

namespace {

// Days from 1970-01-01 to a civil date (proleptic Gregorian).
std::int64_t DaysFromCivil(int year, int month, int day) {
  // Years are counted from March, so a leap day falls at the end of its year and needs no special
  // case. January 1970 belongs to year 1969.
  const int y = year - (month <= 2 ? 1 : 0);
  // Rounds down for negative years too: year -1 gives era -1, where plain division would give 0.
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  // Days since 1 March: month 3 maps to 0 and month 2 to 11. For 1 January, (153 * 10 + 2) / 5 is
  // 306.
  const int doy = (153 * ((month + 9) % 12) + 2) / 5 + day - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era is 400 years, or 146097 days, and 719468 is the count for 1970-01-01. That date gives
  // era 4 and day 135080 within it: 584388 + 135080 - 719468 = 0.
  return std::int64_t{era} * 146097 + doe - 719468;
}

void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(what);
}

// Takes both separators on every platform and drops empty pieces, so "a//b\c/" gives a, b and c,
// and a leading separator does not make the path absolute.
std::vector<WString> SplitComponents(WStringView relative) {
  std::vector<WString> parts;
  WString part;
  for (WCHAR c : relative) {
    if (c == WIDE('/') || c == WIDE('\\')) {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part.push_back(c);
    }
  }
  if (!part.empty()) parts.push_back(part);
  return parts;
}

}  // namespace

FILETIME UtcFileTime(int year, int month, int day, int hour, int minute, int second) {
  constexpr std::int64_t kSecondsFrom1601To1970 = 11'644'473'600;
  // The day count is 64 bits wide, so the product does not overflow int. The date must not lie
  // before 1601, or the sum turns negative and the unsigned cast below yields a huge value.
  const std::int64_t seconds = DaysFromCivil(year, month, day) * 86400 + hour * 3600 +
                               minute * 60 + second + kSecondsFrom1601To1970;
  const auto ticks = static_cast<std::uint64_t>(seconds) * 10'000'000ULL;
  // The first cast keeps the low 32 bits, the second the high ones. 1970-01-01 00:00:00 is
  // 116444736000000000 ticks of 100 ns before the split.
  return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

// The root is trimmed because Path adds its own separator: "K:\" becomes "K:", and Path("a") then
// gives "K:\a".
TempTree::TempTree(WString root) : root_(std::move(root)), ownsRoot_(false) {
  TrimTrailing(root_, WIDE("\\/"));
}

std::unique_ptr<TempTree> MakeCardVolume() {
#ifdef _WIN32
  // Takes the constructor for an existing root, so everything on this drive is deleted when the
  // tree goes, but the root itself stays.
  return std::make_unique<TempTree>(L"K:");
#else
  return std::make_unique<TempTree>();
#endif
}

WString TempTree::Path(WStringView relative) const {
  WString path = root_;
  if (!relative.empty()) {
#ifdef _WIN32
    // Windows paths the usual way: some calls take no "/" (folder making).
    path += L'\\';
    for (wchar_t c : relative) path += c == L'/' ? L'\\' : c;
#else
    // Backslashes in relative are kept here; the file operations convert the whole path with
    // PosixPath before calling the system.
    path += '/';
    path += relative;
#endif
  }
  return path;
}

void TempTree::AddFile(WStringView relative, std::string_view content,
                       std::optional<FILETIME> lastWrite) const {
  const std::vector<WString> parts = SplitComponents(relative);
  WString parent;
  // Stops before the last component, which is the file itself: "a/b/c.txt" gives the parent "a/b".
  // Writing i + 1 on the left also avoids wrapping below zero when there are no components.
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    parent += (i ? WIDE("/") : WIDE("")) + parts[i];
  }
  if (!parent.empty()) AddFolder(parent);
  WriteFileContent(relative, content);
  // Comes after the content, since writing would replace the time with the current one.
  if (lastWrite) SetLastWriteTime(relative, *lastWrite);
}

#ifdef _WIN32

std::string Utf8(WStringView text) {
  if (text.empty()) return {};
  // The first call only measures. The length is passed explicitly, so no terminator is counted;
  // empty text returns earlier because the call rejects a length of 0.
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                        nullptr, nullptr);
  return out;
}

WString Wide(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int size = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                         nullptr, 0);
  WString out(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), size);
  return out;
}

TempTree::TempTree() {
  wchar_t temp[MAX_PATH];
  Check(::GetTempPathW(MAX_PATH, temp) != 0, "GetTempPathW");
  WString base(temp);
  TrimTrailing(base, L"\\");
  // Shared by all trees of the process, so that several can live at once; the process id keeps
  // test programs running side by side apart.
  static unsigned counter = 0;
  for (;;) {
    WString candidate = base + L"\\qeltest" + std::to_wstring(::GetCurrentProcessId()) + L"_" +
                        std::to_wstring(++counter);
    if (::CreateDirectoryW(candidate.c_str(), nullptr)) {
      root_ = candidate;
      return;
    }
    // Only a name already taken leads to another try, so a leftover folder is skipped instead of
    // reused. Any other error throws, which keeps the loop from running forever.
    Check(::GetLastError() == ERROR_ALREADY_EXISTS, "CreateDirectoryW");
  }
}

TempTree::~TempTree() {
  std::error_code ignored;
  if (ownsRoot_) {
    std::filesystem::remove_all(std::filesystem::path(root_), ignored);
    return;
  }
  for (const WString& name : List()) std::filesystem::remove_all(std::filesystem::path(Path(name)), ignored);
}

void TempTree::AddFolder(WStringView relative) const {
  WString path = root_;
  for (const WString& part : SplitComponents(relative)) {
    path += L"\\" + part;
    // CreateDirectoryW makes just the last folder of a path, hence one call per level. An existing
    // name is accepted even if it is a file; a further level below it then fails.
    Check(::CreateDirectoryW(path.c_str(), nullptr) || ::GetLastError() == ERROR_ALREADY_EXISTS,
          "CreateDirectoryW");
  }
}

void TempTree::WriteFileContent(WStringView relative, std::string_view content) const {
  HANDLE file = ::CreateFileW(Path(relative).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  Check(file != INVALID_HANDLE_VALUE, "CreateFileW");
  DWORD written = 0;
  // The result is kept until the handle is closed, so a failed write does not leak the handle when
  // Check throws.
  const BOOL ok = content.empty() || ::WriteFile(file, content.data(),
                                                 static_cast<DWORD>(content.size()), &written, nullptr);
  ::CloseHandle(file);
  Check(ok, "WriteFile");
}

void TempTree::SetLastWriteTime(WStringView relative, FILETIME lastWrite) const {
  // Backup semantics let CreateFileW open a folder, so this works for folders as well as files.
  HANDLE file = ::CreateFileW(Path(relative).c_str(), FILE_WRITE_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  Check(file != INVALID_HANDLE_VALUE, "CreateFileW");
  const BOOL ok = ::SetFileTime(file, nullptr, nullptr, &lastWrite);
  ::CloseHandle(file);
  Check(ok, "SetFileTime");
}

bool TempTree::Exists(WStringView relative) const {
  return ::GetFileAttributesW(Path(relative).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string TempTree::Read(WStringView relative) const {
  HANDLE file = ::CreateFileW(Path(relative).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  Check(file != INVALID_HANDLE_VALUE, "CreateFileW");
  std::string content;
  char buffer[4096];
  DWORD got = 0;
  while (::ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) content.append(buffer, got);
  ::CloseHandle(file);
  return content;
}

FILETIME TempTree::LastWriteTime(WStringView relative) const {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  Check(::GetFileAttributesExW(Path(relative).c_str(), GetFileExInfoStandard, &data),
        "GetFileAttributesExW");
  return data.ftLastWriteTime;
}

std::vector<WString> TempTree::List(WStringView relative) const {
  std::vector<WString> names;
  WIN32_FIND_DATAW record;
  HANDLE find = ::FindFirstFileW((Path(relative) + L"\\*").c_str(), &record);
  // A missing folder lists as empty, just like one without entries; Exists tells them apart.
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    const WString name = record.cFileName;
    // The destructor removes every name listed here, so letting ".." through would reach outside
    // the root.
    if (name != L"." && name != L"..") names.push_back(name);
  } while (::FindNextFileW(find, &record));
  ::FindClose(find);
  std::sort(names.begin(), names.end());
  return names;
}

#else

namespace {

// Throws for a path without a POSIX form, so no system call runs on a partly converted name.
std::string PosixPath(WStringView path) {
  std::string posix;
  Check(posix::PathToPosix(path, posix), "PathToPosix");
  return posix;
}

}  // namespace

std::string Utf8(WStringView text) { return posix::EncodeUtf8Escaped(text); }

WString Wide(std::string_view utf8) { return posix::DecodeUtf8Escaped(utf8); }

TempTree::TempTree() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/qeltest.XXXXXX";
  // mkdtemp overwrites the six X's in place, so the pattern must be writable and root_ can be
  // taken from it only afterwards.
  Check(mkdtemp(pattern.data()) != nullptr, "mkdtemp");
  root_ = posix::DecodeUtf8Escaped(pattern);
}

TempTree::~TempTree() {
  std::error_code ignored;
  const std::string posixRoot = PosixPath(root_);
  // Make every folder writable again, so that tests may take rights away.
  for (auto it = std::filesystem::recursive_directory_iterator(posixRoot, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    // Rights are given back before the iterator steps on, as that step opens the folder. Links are
    // left out because chmod would change their target, which may lie outside the tree.
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      ::chmod(it->path().c_str(), 0700);
    }
  }
  // The walk above visits what is inside the root but not the root itself, so an owned root needs
  // its own chmod.
  if (ownsRoot_) {
    ::chmod(posixRoot.c_str(), 0700);
    std::filesystem::remove_all(posixRoot, ignored);
    return;
  }
  for (const WString& name : List()) std::filesystem::remove_all(PosixPath(Path(name)), ignored);
}

void TempTree::AddFolder(WStringView relative) const {
  std::string path = PosixPath(root_);
  for (const WString& part : SplitComponents(relative)) {
    path += "/" + PosixPath(part);
    Check(::mkdir(path.c_str(), 0755) == 0 || errno == EEXIST, "mkdir");
  }
}

void TempTree::WriteFileContent(WStringView relative, std::string_view content) const {
  std::ofstream out(PosixPath(Path(relative)), std::ios::binary | std::ios::trunc);
  Check(out.good(), "open for writing");
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  Check(out.good(), "write");
}

void TempTree::SetLastWriteTime(WStringView relative, FILETIME lastWrite) const {
  // The first entry is the access time, left as it is; the second is the modification time.
  const timespec times[2] = {{0, UTIME_OMIT}, posix::TimespecFromFileTime(lastWrite)};
  Check(::utimensat(AT_FDCWD, PosixPath(Path(relative)).c_str(), times, 0) == 0, "utimensat");
}

bool TempTree::Exists(WStringView relative) const {
  struct stat st;
  // Looks at the link itself, so a link whose target is missing still exists. LastWriteTime
  // follows links.
  return ::lstat(PosixPath(Path(relative)).c_str(), &st) == 0;
}

std::string TempTree::Read(WStringView relative) const {
  std::ifstream in(PosixPath(Path(relative)), std::ios::binary);
  Check(in.good(), "open for reading");
  std::ostringstream content;
  // An empty file sets the fail bit on content, but str() still returns an empty string.
  content << in.rdbuf();
  return content.str();
}

FILETIME TempTree::LastWriteTime(WStringView relative) const {
  struct stat st;
  Check(::stat(PosixPath(Path(relative)).c_str(), &st) == 0, "stat");
  return posix::FileTimeFromTimespec(st.st_mtim);
}

std::vector<WString> TempTree::List(WStringView relative) const {
  std::vector<WString> names;
  DIR* dir = ::opendir(PosixPath(Path(relative)).c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = ::readdir(dir)) {
    // The view points into the directory record, which the next readdir may overwrite, so the name
    // is converted before then.
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.push_back(posix::NameFromPosix(name));
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

#endif

}  // namespace qel::test
