// The find record (WIN32_FIND_DATAW) of a Linux entry, as FindFirstFileW
// and FindNextFileW fill it.
#pragma once

#include <sys/stat.h>

#include <string_view>

#include "platform/posix/win32_types.h"

namespace qel::posix {

// Fills `record` for the entry `name` whose status is `st`. False, with
// the record's content undefined, when the name does not fit it.
bool FillRecord(std::string_view name, const struct stat& st, WIN32_FIND_DATAW& record);

}  // namespace qel::posix
