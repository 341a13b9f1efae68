/*
 * One process-wide set of path strings behind a mutex, matched by exact text and emptied only as a
 * whole.
 */
#include "platform/posix/copy/imported_for_backups.h"

#include <mutex>
#include <unordered_set>
#include <utility>

namespace qel::posix {

namespace {

// Two managers may transfer at once, each on its own thread.
std::mutex importedLock;

// Call with importedLock held; the reference must not be used after it is released.
std::unordered_set<std::string>& Imported() {
  static std::unordered_set<std::string> imported;
  return imported;
}

}  // namespace

void NoteImportedForBackups(std::string mainTarget) {
  const std::lock_guard<std::mutex> lock(importedLock);
  Imported().insert(std::move(mainTarget));
}

bool ImportedForBackups(const std::string& mainTarget) {
  const std::lock_guard<std::mutex> lock(importedLock);
  const std::unordered_set<std::string>& imported = Imported();
  return !imported.empty() && imported.count(mainTarget) != 0;
}

void ForgetImportedForBackups() {
  // Declared before the lock, so destroyed after it: the strings are freed once the mutex is
  // released.
  std::unordered_set<std::string> forgotten;
  const std::lock_guard<std::mutex> lock(importedLock);
  forgotten.swap(Imported());
}

}  // namespace qel::posix
