/*
 * Creates and destroys the manager and answers its simpler calls; Release is DeletingDestructor
 * with the freeing bit set.
 */
#include "manager/qel_man.h"

#include <new>

#include "platform/host_paths.h"
#include "platform/platform_calls.h"

namespace qel {

namespace {
// Bit of the deleting destructor's flags that frees the object's memory.
constexpr unsigned int kFreeMemory = 0x1;
}  // namespace

CQelMan* CQelMan::Create() {
  try {
    return new CQelMan();
  } catch (...) {
    // Turns a failed construction into null, so no exception reaches the host.
    return nullptr;
  }
}

void* CQelMan::DeletingDestructor(unsigned int flags) {
  this->~CQelMan();
  // The destructor has already run, so this frees raw memory only.
  if (flags & kFreeMemory) ::operator delete(this);
  return this;
}

void CQelMan::Release() { DeletingDestructor(kFreeMemory); }

bool CQelMan::OpenFolder(const QelChar* folderPath) {
  if (folderPath == nullptr) return false;
  const WString folder = platform::PathFromHost(folderPath);
  const HINSTANCE started = platform::api.ShellExecuteW(nullptr, WIDE("open"), WIDE("explorer.exe"),
                                                        folder.c_str(), nullptr, SW_SHOW);
  // ShellExecuteW signals success with a value above 32; 2, file not found, gives false.
  return reinterpret_cast<std::uintptr_t>(started) > 32;
}

QelTransferResult CQelMan::GetLastResult() { return lastResult_; }

}  // namespace qel
