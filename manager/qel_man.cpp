/*
 * Creates and destroys the manager, asks the shell to open folders, and keeps the settings that
 * later transfers read. Extras accepted here reach the collector at the next RunTransfer.
 * GetLastResult reports only what Transfer stored, so a refused SetTransferExtras doesn't show
 * there.
 */
#include "manager/qel_man.h"

#include <cstdint>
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
    return nullptr;
  }
}

void* CQelMan::DeletingDestructor(unsigned int flags) {
  this->~CQelMan();
  // With the bit clear, the object is destroyed but its memory stays the caller's to free.
  if (flags & kFreeMemory) ::operator delete(this);
  return this;
}

void CQelMan::Release() { DeletingDestructor(kFreeMemory); }

bool CQelMan::OpenFolder(const QelChar* folderPath) {
  if (folderPath == nullptr) return false;
  const WString folder = platform::PathFromHost(folderPath);
  const HINSTANCE started = platform::api.ShellExecuteW(nullptr, WIDE("open"), WIDE("explorer.exe"),
                                                        folder.c_str(), nullptr, SW_SHOW);
  // ShellExecuteW's result is a number, not a real handle: 32 or less means failure.
  return reinterpret_cast<std::uintptr_t>(started) > 32;
}

QelTransferResult CQelMan::GetLastResult() { return lastResult_; }

QelTransferResult CQelMan::SetTransferExtras(const QelTransferExtras* extras) {
  QelTransferExtras wanted{sizeof(QelTransferExtras), QEL_DATE_MODIFIED, QEL_FOLDER_NAMES_LOCALE,
                           QEL_SIDECARS_APART};
  if (extras != nullptr) {
    // Checked before any other field is read, since a shorter record may end before them.
    if (extras->size < sizeof(QelTransferExtras)) return QEL_RESULT_INVALID_ARGUMENTS;
    // A later header's record: what this library does not know must be
    // zero, or the host would believe it asked for something done.
    const auto* bytes = reinterpret_cast<const unsigned char*>(extras);
    for (std::uint32_t i = sizeof(QelTransferExtras); i < extras->size; ++i) {
      if (bytes[i] != 0) return QEL_RESULT_INVALID_ARGUMENTS;
    }
    wanted.dateSource = extras->dateSource;
    wanted.folderNames = extras->folderNames;
    wanted.sidecars = extras->sidecars;
    if (wanted.dateSource > QEL_DATE_TAKEN || wanted.folderNames > QEL_FOLDER_NAMES_YEAR ||
        wanted.sidecars > QEL_SIDECARS_WITH_PHOTO) {
      return QEL_RESULT_INVALID_ARGUMENTS;
    }
  }
  // Stored only after every check, so a refusal keeps the earlier extras; null stores the
  // defaults.
  extras_ = wanted;
  // Set even for null, which therefore still lifts the collector's first-types-only limit.
  extrasSet_ = true;
  return QEL_RESULT_OK;
}

}  // namespace qel
