// What a destination path holds before a copy is written to it.
#pragma once

#include <sys/stat.h>

#include <string>

#include "platform/posix/win32_types.h"

namespace qel::posix {

// The shell's own error value for a copy onto its own source, which
// win32_types.h does not carry.
constexpr DWORD DE_SAMEFILE = 0x71;

// Splits `path` at its last "/" into its folder ("." where it has none)
// and its name (empty where the path ends in "/").
void SplitFolderAndName(const std::string& path, std::string& folder, std::string& name);

enum class Destination {
  kFree,
  kTaken,
  // An empty file where the card file is not: no photo of anyone's, but
  // what a copy killed on a drive without unnamed files leaves under the
  // name it claimed (part_file.h). The card file replaces it in every
  // overwrite mode, on every destination, without a question.
  kEmpty,
  kFolder,
  kSourceItself,
};

// What `name` in `folder` is for the source whose status is `source`.
Destination ExamineDestination(int folder, const std::string& name, const struct stat& source);

// The error of a destination that can never take a copy (a folder, or
// the source itself); ERROR_SUCCESS for the others.
DWORD RefusedDestination(Destination destination);

}  // namespace qel::posix
