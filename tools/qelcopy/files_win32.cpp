/*
 * Implements the file helpers with the wide-character Windows calls, so library text goes to the
 * system without conversion. Failures show as false, an empty result or, in AbsolutePath, the path
 * unchanged. FolderDrive keeps a drive letter mapped to a folder from Show until Hide, which its
 * destructor also calls.
 */
#include <windows.h>

#include <cwchar>
#include <set>
#include <vector>

#include "files.h"

namespace qelcopy {

namespace {

// Closes a handle from CreateFileW at scope end. That call reports failure as
// INVALID_HANDLE_VALUE, not null, hence the test in the destructor.
class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

// FILETIME counts 100 ns ticks from 1601; time_t counts seconds from 1970.
FILETIME ToFileTime(std::time_t time) {
  constexpr std::uint64_t kTicksPerSecond = 10000000;
  constexpr std::uint64_t kSecondsFrom1601To1970 = 11644473600;
  // Time 0 becomes 116444736000000000 ticks. A time before 1970 works too: -1 wraps when made
  // unsigned, and the addition wraps it back to 11644473599 seconds.
  const std::uint64_t ticks = (static_cast<std::uint64_t>(time) + kSecondsFrom1601To1970) * kTicksPerSecond;
  return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

}  // namespace

Text JoinPath(const Text& folder, std::string_view relative) {
  Text path = folder;
  if (path.empty() || path.back() != kSeparator) path += kSeparator;
  // "DCIM/100" joined to "E:\" gives "E:\DCIM\100", with no doubled separator after the root.
  for (const char c : relative) path += c == '/' ? kSeparator : static_cast<wchar_t>(c);
  return path;
}

Text AbsolutePath(const Text& path) {
  // Asked with no buffer, the call returns the size needed including the terminator; the second
  // call returns the length without it. A length of size or more therefore means that the result
  // did not fit.
  const DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (size == 0) return path;
  std::vector<wchar_t> full(size);
  const DWORD length = GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
  return length == 0 || length >= size ? path : Text(full.data(), length);
}

std::set<Text> FilesBelow(const Text& folder) {
  std::set<Text> files;
  std::vector<Text> folders{folder};
  while (!folders.empty()) {
    // Copied, not referenced, because pop_back destroys the element and later push_backs may move
    // the others.
    const Text current = folders.back();
    folders.pop_back();
    WIN32_FIND_DATAW entry;
    const HANDLE find = FindFirstFileW(JoinPath(current, "*").c_str(), &entry);
    // A folder that cannot be listed adds nothing, and the walk goes on with the remaining ones.
    if (find == INVALID_HANDLE_VALUE) continue;
    do {
      const Text name = entry.cFileName;
      // Following these two entries would never end. In a do-while loop, continue still evaluates
      // the condition, so FindNextFileW moves on to the next entry.
      if (name == L"." || name == L"..") continue;
      const Text path = current + kSeparator + name;
      if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        folders.push_back(path);
      } else {
        files.insert(path);
      }
    } while (FindNextFileW(find, &entry));
    FindClose(find);
  }
  return files;
}

bool PathExists(const Text& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

namespace {

// The volume and file index of the folder `path`: what tells one file from
// another on Windows.
bool FolderIdentity(const Text& path, BY_HANDLE_FILE_INFORMATION& identity) {
  // CreateFileW opens a folder only with FILE_FLAG_BACKUP_SEMANTICS. Access 0 is enough to query
  // its attributes, and full sharing lets other programs keep using it.
  const Handle folder(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  return folder.get() != INVALID_HANDLE_VALUE && GetFileInformationByHandle(folder.get(), &identity) &&
         (identity.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

bool SameFolder(const Text& a, const Text& b) {
  BY_HANDLE_FILE_INFORMATION first;
  BY_HANDLE_FILE_INFORMATION second;
  return FolderIdentity(a, first) && FolderIdentity(b, second) &&
         first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
         first.nFileIndexHigh == second.nFileIndexHigh && first.nFileIndexLow == second.nFileIndexLow;
}

bool MakeFolder(const Text& path) {
  if (CreateDirectoryW(path.c_str(), nullptr)) return true;
  // Creation also fails when the name is taken, which is fine for a folder but not for a file.
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool WriteNewFile(const Text& path, const void* data, std::size_t size, std::time_t lastWrite) {
  // CREATE_NEW fails if the name exists, so an existing file is never overwritten.
  const Handle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  DWORD written = 0;
  if (file.get() == INVALID_HANDLE_VALUE ||
      !WriteFile(file.get(), data, static_cast<DWORD>(size), &written, nullptr) ||
      written != size) {
    return false;
  }
  const FILETIME time = ToFileTime(lastWrite);
  return SetFileTime(file.get(), nullptr, nullptr, &time) != 0;
}

bool RemoveFile(const Text& path) { return DeleteFileW(path.c_str()) != 0; }

bool RemoveEmptyFolder(const Text& path) { return RemoveDirectoryW(path.c_str()) != 0; }

Text MakeFreshTempFolder(std::string_view prefix) {
  wchar_t temp[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
  // When the buffer is too small, GetTempPathW returns the size it needs, which is above MAX_PATH.
  // The path it gives ends in a backslash, so the prefix can follow directly.
  if (length == 0 || length > MAX_PATH) return {};
  // The tick count and the process id make a name that a few tries turn
  // into an unused one.
  DWORD number = GetTickCount() ^ (GetCurrentProcessId() << 16);
  for (int attempt = 0; attempt < 100; ++attempt, ++number) {
    wchar_t suffix[16];
    // The mask keeps 24 bits, exactly six hex digits; after ffffff the next attempt uses 000000.
    std::swprintf(suffix, 16, L"%06lx", static_cast<unsigned long>(number & 0xFFFFFF));
    const Text folder = Text(temp, length) + Ascii(prefix) + suffix;
    if (CreateDirectoryW(folder.c_str(), nullptr)) return folder;
    // Only a taken name is worth another try; a different error would most likely meet the next
    // name too.
    if (GetLastError() != ERROR_ALREADY_EXISTS) return {};
  }
  return {};
}

void FolderDrive::Hide() {
  // An empty letter means that no drive is shown, so calling Hide again, or destroying the object
  // afterwards, does nothing.
  if (letter_.empty()) return;
  // The exact match removes only the mapping to this folder, not another definition of the same
  // letter.
  DefineDosDeviceW(DDD_REMOVE_DEFINITION | DDD_EXACT_MATCH_ON_REMOVE, letter_.c_str(),
                   folder_.c_str());
  letter_.clear();
}

bool FolderDrive::Show(const Text& folder, std::string_view probe) {
  const DWORD used = GetLogicalDrives();
  for (wchar_t letter = L'Z'; letter >= L'D'; --letter) {
    // Bit 0 stands for A, so D is bit 3 and Z is bit 25.
    if (used & (1u << (letter - L'A'))) continue;
    const Text name = Text(1, letter) + L':';
    if (!DefineDosDeviceW(0, name.c_str(), folder.c_str())) return false;
    letter_ = name;
    folder_ = folder;
    root_ = name + L'\\';
    // The members are set before the probe, so a drive that fails it is still removed by Hide or
    // the destructor.
    return PathExists(JoinPath(root_, probe));
  }
  return false;
}

}  // namespace qelcopy
