// Where a copy goes below each backup root: the same path relative to the
// main destination root as the request's destination has, and whether an
// existing file there is the same file as the card's.
#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/posix/copy/copy_options.h"
#include "platform/posix/win32_types.h"

namespace qel::posix {

// The destination below each backup root of `mainTarget`, in the order
// of `options.backupRoots`. False when `mainTarget` does not lie below
// `options.mainRoot`, so has no place in a backup.
bool BackupTargets(const std::string& mainTarget, const CopyOptions& options,
                   std::vector<std::string>& targets);

// Whether the backup's existing file `existing` is the card file `card`
// already: the same size and a last-write time within the two seconds of
// FAT, the coarsest step a backup drive may keep.
bool HoldsSameFile(const struct stat& existing, const struct stat& card);

// The answer for a request destination that lies outside the main root.
constexpr DWORD ERROR_BAD_PATHNAME = 161;

}  // namespace qel::posix
