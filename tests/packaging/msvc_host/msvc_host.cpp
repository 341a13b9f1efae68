// A host built with Microsoft's C++ ABI (clang-cl and lld-link), which the
// MinGW-built hosts cannot stand for: every slot is reached through C++
// virtual calls as Microsoft's compiler lays them out, and the stack pointer
// is compared before and after each call into the library, so that a slot
// whose calling convention differs from the host's (one that pops the wrong
// number of bytes) is caught even when the program would run on.
//
// It is freestanding: no SDK and no C runtime, only include/qelman.h and the
// KERNEL32 functions declared below, with its own entry point.
//
// With QEL_HOST_IMPORT_LIBRARY it is linked against qelman.lib and the
// loader binds the factory; otherwise it loads LIBRARY and finds the factory
// with GetProcAddress.
//
// usage: msvc_host LIBRARY CARD_ROOT WORK_FOLDER
//   LIBRARY      the DLL to load (with the import library: the DLL's name,
//                which must already be loaded)
//   CARD_ROOT    a drive root to use as the card, empty
//   WORK_FOLDER  an empty folder for the destination
#include "qelman.h"

extern "C" {
struct SystemTime {
  unsigned short year, month, dayOfWeek, day, hour, minute, second, milliseconds;
};
struct FileTime {
  unsigned long low, high;
};
typedef void* Handle;
typedef intptr_t(__stdcall* FarProc)();

__declspec(dllimport) Handle __stdcall GetStdHandle(unsigned long which);
__declspec(dllimport) int __stdcall WriteFile(Handle file, const void* data, unsigned long size,
                                              unsigned long* written, void* overlapped);
__declspec(dllimport) void __stdcall ExitProcess(unsigned int code);
__declspec(dllimport) const wchar_t* __stdcall GetCommandLineW();
__declspec(dllimport) Handle __stdcall LoadLibraryW(const wchar_t* name);
__declspec(dllimport) Handle __stdcall GetModuleHandleW(const wchar_t* name);
__declspec(dllimport) FarProc __stdcall GetProcAddress(Handle module, const char* name);
__declspec(dllimport) int __stdcall CreateDirectoryW(const wchar_t* path, void* security);
__declspec(dllimport) Handle __stdcall CreateFileW(const wchar_t* path, unsigned long access,
                                                   unsigned long share, void* security,
                                                   unsigned long disposition,
                                                   unsigned long attributes, Handle templateFile);
__declspec(dllimport) int __stdcall CloseHandle(Handle handle);
__declspec(dllimport) int __stdcall SystemTimeToFileTime(const SystemTime* system, FileTime* file);
__declspec(dllimport) int __stdcall SetFileTime(Handle file, const FileTime* created,
                                                const FileTime* accessed, const FileTime* written);
__declspec(dllimport) unsigned long __stdcall GetFileAttributesW(const wchar_t* path);
}

namespace {

constexpr unsigned long kStdOutput = static_cast<unsigned long>(-11);
constexpr unsigned long kGenericWrite = 0x40000000;
constexpr unsigned long kCreateAlways = 2;
constexpr unsigned long kInvalidAttributes = 0xFFFFFFFF;
const Handle kInvalidHandle = reinterpret_cast<Handle>(static_cast<intptr_t>(-1));

int passed;
int failed;

size_t Length(const char* text) {
  size_t n = 0;
  while (text[n]) ++n;
  return n;
}

bool SameText(const char* a, const char* b) {
  size_t n = 0;
  while (a[n] && a[n] == b[n]) ++n;
  return a[n] == b[n];
}

void Print(const char* text) {
  unsigned long written;
  WriteFile(GetStdHandle(kStdOutput), text, static_cast<unsigned long>(Length(text)), &written,
            nullptr);
}

void PrintNumber(long value) {
  char digits[24];
  char* end = digits + sizeof digits;
  char* at = end;
  *--at = 0;
  const bool negative = value < 0;
  unsigned long magnitude = negative ? 0ul - static_cast<unsigned long>(value) : value;
  do {
    *--at = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (negative) *--at = '-';
  Print(at);
}

void Check(bool ok, const char* what) {
  Print(ok ? "ok: " : "FAILED: ");
  Print(what);
  Print("\n");
  ++(ok ? passed : failed);
}

// The stack pointer, read in the caller's own frame.
#if defined(_M_IX86)
#define READ_STACK_POINTER(into) __asm__ volatile("movl %%esp, %0" : "=r"(into) : : "memory")
#else
#define READ_STACK_POINTER(into) __asm__ volatile("movq %%rsp, %0" : "=r"(into) : : "memory")
#endif

// Runs the statement CALL between two readings of the stack pointer, which
// a call that keeps its convention leaves where it was.
#define CHECKED(what, call)                                    \
  do {                                                         \
    uintptr_t before_;                                         \
    uintptr_t after_;                                          \
    READ_STACK_POINTER(before_);                               \
    call;                                                      \
    READ_STACK_POINTER(after_);                                \
    Check(before_ == after_, "stack pointer kept by " what);   \
  } while (0)

// Text in fixed buffers: there is no allocator.
constexpr size_t kPathSize = 512;
typedef wchar_t Path[kPathSize];

void Copy(Path into, const wchar_t* text) {
  size_t n = 0;
  for (; text[n] && n + 1 < kPathSize; ++n) into[n] = text[n];
  into[n] = 0;
}

// `folder` + "\" + `name` (ASCII, with "\" separators) into `into`.
void Join(Path into, const wchar_t* folder, const char* name) {
  Copy(into, folder);
  size_t n = 0;
  while (into[n]) ++n;
  if (n > 0 && into[n - 1] != L'\\') into[n++] = L'\\';
  for (size_t i = 0; name[i] && n + 1 < kPathSize; ++i) into[n++] = static_cast<wchar_t>(name[i]);
  into[n] = 0;
}

// The command line's arguments after the program's name, split at blanks
// outside double quotes.
int SplitArguments(Path* arguments, int capacity) {
  const wchar_t* at = GetCommandLineW();
  int count = -1;  // the program's own name comes first
  while (*at) {
    while (*at == L' ' || *at == L'\t') ++at;
    if (!*at) break;
    wchar_t* out = count >= 0 && count < capacity ? arguments[count] : nullptr;
    size_t n = 0;
    bool quoted = false;
    for (; *at && (quoted || (*at != L' ' && *at != L'\t')); ++at) {
      if (*at == L'"') quoted = !quoted;
      else if (out && n + 1 < kPathSize) out[n++] = *at;
    }
    if (out) out[n] = 0;
    ++count;
  }
  return count;
}

// A small file last written at noon UTC of the given day.
bool MakeFile(const wchar_t* path, unsigned short year, unsigned short month, unsigned short day) {
  const Handle file = CreateFileW(path, kGenericWrite, 0, nullptr, kCreateAlways, 0, nullptr);
  if (file == kInvalidHandle) return false;
  const SystemTime noon = {year, month, 0, day, 12, 0, 0, 0};
  FileTime written;
  unsigned long count;
  const bool ok = WriteFile(file, "picture", 7, &count, nullptr) &&
                  SystemTimeToFileTime(&noon, &written) &&
                  SetFileTime(file, nullptr, nullptr, &written);
  CloseHandle(file);
  return ok;
}

// True when NAME arrived in the folder of its day, in any of the orders a
// locale may give (month-day-year, day-month-year, year-month-day).
bool ArrivedByDay(const wchar_t* destination, const char* month, const char* day,
                  const char* year, const char* name) {
  const char* orders[3][3] = {{month, day, year}, {day, month, year}, {year, month, day}};
  for (auto& order : orders) {
    char relative[64];
    size_t n = 0;
    for (const char* part : order) {
      for (size_t i = 0; part[i]; ++i) relative[n++] = part[i];
    }
    relative[n++] = '\\';
    for (size_t i = 0; name[i]; ++i) relative[n++] = name[i];
    relative[n] = 0;
    Path path;
    Join(path, destination, relative);
    if (GetFileAttributesW(path) != kInvalidAttributes) return true;
  }
  return false;
}

Path arguments[3];
Path card, destination, folder, first, second;

int Run() {
  if (SplitArguments(arguments, 3) != 3) {
    Print("usage: msvc_host LIBRARY CARD_ROOT WORK_FOLDER\n");
    return 2;
  }
  const wchar_t* library = arguments[0];
  Copy(card, arguments[1]);
  Join(destination, arguments[2], "pictures");

  CreateQelManClassFn create = nullptr;
  QelVersionFn version = nullptr;
  QelVersionTextFn versionText = nullptr;
#ifdef QEL_HOST_IMPORT_LIBRARY
  Check(GetModuleHandleW(library) != nullptr, "the loader bound the DLL through qelman.lib");
  create = &CreateQelManClass;
  version = &QelVersion;
  versionText = &QelVersionText;
#else
  const Handle module = LoadLibraryW(library);
  Check(module != nullptr, "the DLL loads");
  if (module == nullptr) return 1;
  create = reinterpret_cast<CreateQelManClassFn>(GetProcAddress(module, "CreateQelManClass"));
  Check(create != nullptr, "GetProcAddress finds CreateQelManClass");
  version = reinterpret_cast<QelVersionFn>(GetProcAddress(module, "QelVersion"));
  versionText = reinterpret_cast<QelVersionTextFn>(GetProcAddress(module, "QelVersionText"));
  Check(version != nullptr && versionText != nullptr,
        "GetProcAddress finds QelVersion and QelVersionText");
  if (create == nullptr || version == nullptr || versionText == nullptr) return 1;
#endif

  // The DLL is the version this host was compiled against.
  uint32_t number = 0;
  const char* text = nullptr;
  CHECKED("QelVersion", number = version());
  CHECKED("QelVersionText", text = versionText());
  Check(number == QEL_VERSION_NUMBER, "QelVersion is the header's QEL_VERSION_NUMBER");
  Check(SameText(text, QEL_VERSION_TEXT), "QelVersionText is the header's QEL_VERSION_TEXT");

  // Slot 0 on a manager of its own: bit 0 of the flags frees it, and the
  // object's address comes back.
  IQelMan* doomed = nullptr;
  CHECKED("CreateQelManClass", doomed = create());
  Check(doomed != nullptr, "the factory makes a manager");
  if (doomed == nullptr) return 1;
  void* returned = nullptr;
  CHECKED("slot 0", returned = doomed->DeletingDestructor(1));
  Check(returned == doomed, "slot 0 returns the object's address");

  IQelMan* manager = nullptr;
  CHECKED("CreateQelManClass", manager = create());
  if (manager == nullptr) return 1;
  QelTransferResult result = 99;
  CHECKED("slot 4", result = manager->GetLastResult());
  Check(result == QEL_RESULT_OK, "slot 4: a new manager's last result is 0");
  bool opened = true;
  CHECKED("slot 2", opened = manager->OpenFolder(nullptr));
  Check(!opened, "slot 2: OpenFolder(null) is false");

  TransferOptions options = {};
  bool aborted = true;
  CHECKED("slot 3", result = manager->Transfer(nullptr, nullptr, card, destination, &aborted));
  Check(result == QEL_RESULT_INVALID_ARGUMENTS, "slot 3: a null options pointer gives -4");
  options.folderMode = 3;
  CHECKED("slot 3", result = manager->Transfer(nullptr, &options, card, destination, &aborted));
  Check(result == QEL_RESULT_INVALID_ARGUMENTS, "slot 3: folder mode 3 gives -4");
  CHECKED("slot 4", result = manager->GetLastResult());
  Check(result == QEL_RESULT_INVALID_ARGUMENTS, "slot 4: the last result is -4");
  Check(aborted, "anyAborted is untouched when no copy starts");

  Join(folder, card, "DCIM");
  CreateDirectoryW(folder, nullptr);
  Join(folder, card, "DCIM\\100TEST");
  Join(first, folder, "P0001.JPG");
  Join(second, folder, "P0002.JPG");
  Check(CreateDirectoryW(folder, nullptr) && MakeFile(first, 2013, 5, 14) &&
            MakeFile(second, 2013, 5, 15),
        "the card is prepared");
  options.folderMode = QEL_FOLDERS_BY_DAY;
  CHECKED("slot 3", result = manager->Transfer(nullptr, &options, card, destination, &aborted));
  Print("transfer result ");
  PrintNumber(result);
  Print("\n");
  Check(result == QEL_RESULT_OK, "slot 3: the transfer by day from the card drive succeeds");
  Check(!aborted, "no operation was aborted");
  Check(ArrivedByDay(destination, "05", "14", "2013", "P0001.JPG") &&
            ArrivedByDay(destination, "05", "15", "2013", "P0002.JPG"),
        "each file is in its day folder");
  CHECKED("slot 4", result = manager->GetLastResult());
  Check(result == QEL_RESULT_OK, "slot 4: the last result is 0");

  CHECKED("slot 1", manager->Release());

  PrintNumber(passed);
  Print(" passed, ");
  PrintNumber(failed);
  Print(" failed\n");
  return failed == 0 ? 0 : 1;
}

}  // namespace

extern "C" void HostMain() { ExitProcess(static_cast<unsigned int>(Run())); }
