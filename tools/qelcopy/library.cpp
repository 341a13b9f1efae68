/*
 * Finds the qelman library, opens it with the platform's loader and resolves its exports into the
 * function pointers that the inline methods of QelLibrary call. Those methods call create_ and
 * setTransferExtras_ without a null check, so Load must have returned true first. The library
 * stays mapped until the destructor, which leaves the pointers and any manager still alive with no
 * code behind them.
 */
#include "library.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

#include <vector>

namespace qelcopy {

#ifdef _WIN32

namespace {

// The folder of the running program, with its trailing backslash.
std::wstring ProgramFolder() {
  std::vector<wchar_t> path(MAX_PATH);
  DWORD length;
  // A return equal to the buffer's size means the path was cut off, so the buffer doubles (260,
  // 520, ...) until the path fits with room to spare.
  while ((length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()))) ==
         path.size()) {
    path.resize(path.size() * 2);
  }
  std::wstring folder(path.data(), length);
  return folder.substr(0, folder.find_last_of(L"\\/") + 1);
}

}  // namespace

QelLibrary::~QelLibrary() {
  if (handle_ != nullptr) FreeLibrary(static_cast<HMODULE>(handle_));
}

bool QelLibrary::Load(std::string& error) {
  // By its full path, so that no qelman.dll elsewhere on the search path
  // is taken instead.
  const HMODULE module = LoadLibraryW((ProgramFolder() + L"qelman.dll").c_str());
  if (module == nullptr) {
    error = "cannot load qelman.dll from the program's folder (error " +
            std::to_string(GetLastError()) + ")";
    return false;
  }
  // Kept before the exports are checked, so the destructor also frees a module that lacks one of
  // them.
  handle_ = module;
  create_ = reinterpret_cast<CreateQelManClassFn>(
      reinterpret_cast<void*>(GetProcAddress(module, "CreateQelManClass")));
  setTransferExtras_ = reinterpret_cast<QelSetTransferExtrasFn>(
      reinterpret_cast<void*>(GetProcAddress(module, "QelSetTransferExtras")));
  if (create_ == nullptr || setTransferExtras_ == nullptr) {
    error = "qelman.dll does not export CreateQelManClass or QelSetTransferExtras";
    return false;
  }
  return true;
}

#else

namespace {

// The soname (libqelman.so.<major>), which the runtime package holds.
constexpr const char* kLibraryName = QELCOPY_LIBRARY_NAME;

// The library beside the running program, or empty when there is none.
std::string LibraryBesideProgram() {
  std::vector<char> path(4096);
  const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
  // readlink adds no terminator and cuts a long path silently, so a result that fills all 4096
  // bytes counts as not found and Load turns to the normal search.
  if (length <= 0 || static_cast<std::size_t>(length) == path.size()) return {};
  std::string program(path.data(), static_cast<std::size_t>(length));
  std::string library = program.substr(0, program.rfind('/') + 1) + kLibraryName;
  return access(library.c_str(), F_OK) == 0 ? library : std::string();
}

template <typename Function>
Function Symbol(void* handle, const char* name) {
  return reinterpret_cast<Function>(dlsym(handle, name));
}

}  // namespace

QelLibrary::~QelLibrary() {
  if (handle_ != nullptr) dlclose(handle_);
}

bool QelLibrary::Load(std::string& error) {
  const std::string beside = LibraryBesideProgram();
  // A name without a slash makes dlopen search the system's library folders. RTLD_NOW makes an
  // unresolved symbol fail here instead of in the middle of a transfer.
  handle_ = dlopen(beside.empty() ? kLibraryName : beside.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    error = std::string("cannot load the library: ") + dlerror();
    return false;
  }
  create_ = Symbol<CreateQelManClassFn>(handle_, "CreateQelManClass");
  setCopyHandlers_ = Symbol<decltype(setCopyHandlers_)>(handle_, "QelSetCopyHandlers");
  setCopyOptions_ = Symbol<decltype(setCopyOptions_)>(handle_, "QelSetCopyOptions");
  setTransferExtras_ = Symbol<QelSetTransferExtrasFn>(handle_, "QelSetTransferExtras");
  setDriveProgressHandler_ =
      Symbol<decltype(setDriveProgressHandler_)>(handle_, "QelSetDriveProgressHandler");
  // setDriveProgressHandler_ is left out of this test because it may be null:
  // SetDriveProgressHandler checks it before each call.
  if (create_ == nullptr || setCopyHandlers_ == nullptr || setCopyOptions_ == nullptr ||
      setTransferExtras_ == nullptr) {
    error = std::string(kLibraryName) +
            " lacks CreateQelManClass, QelSetCopyHandlers, QelSetCopyOptions or"
            " QelSetTransferExtras";
    return false;
  }
  return true;
}

#endif

}  // namespace qelcopy
