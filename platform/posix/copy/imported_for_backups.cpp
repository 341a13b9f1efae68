#include "platform/posix/copy/imported_for_backups.h"

#include <unordered_set>
#include <utility>

namespace qel::posix {

namespace {

std::unordered_set<std::string>& Imported() {
  static std::unordered_set<std::string> imported;
  return imported;
}

}  // namespace

void NoteImportedForBackups(std::string mainTarget) { Imported().insert(std::move(mainTarget)); }

bool ImportedForBackups(const std::string& mainTarget) {
  const std::unordered_set<std::string>& imported = Imported();
  return !imported.empty() && imported.count(mainTarget) != 0;
}

void ForgetImportedForBackups() { std::unordered_set<std::string>().swap(Imported()); }

}  // namespace qel::posix
